// designer/cmdline/qanconfig.cpp — QanConfig: exports a library's
// configuration into a configuration export file, imports such a file into
// a library, or analyses a file against a library, unattended. Everything it
// has to say goes into its log file. The console gets the usage on a usage
// error; otherwise one line saying what was done (what was written where) or
// why nothing was, and then the closing line naming the log file, so that a
// person at a terminal need not open the log to know the run's outcome.
// Exit code 0 on success, -1 (255 for a shell) on any failure.
//
//   QanConfig import|analyse <library> <input file> [<log file>]
//   QanConfig export <library> <output file> "<kind>[, <name>]" [<log file>]
//   QanConfig import|export|analyse <parameter file>
//
// The libraries are those of the designer's library list QanCfgSv.ini in
// the program's folder. The default log file is "QanConfig.log" in the data
// home's log/ folder, which is made for the user alone.

#include "designer/areas/library/export/cfgexportfile.h"
#include "designer/areas/library/export/vyxlibutlcfg.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "core/util/fileini.h"
#include "core/util/filedir.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/com.h"
#include "platform/commandline.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = -1;
constexpr const char* kProgramName = "QanConfig";
constexpr const char* kLibraryList = "QanCfgSv.ini";
constexpr const char* kParameterSection = "Parameter Info";
constexpr DWORD kKeywordSize = 100;
constexpr DWORD kParameterSize = 261;

enum Text : UINT {
    kMsgEnd = 32100,
    kKeywordImport = 32101,
    kKeywordExport = 32102,
    kKeywordAnalyse = 32103,
    kUsageFirst = 32105,
    kUsageImport = 32106,
    kUsageExport = 32107,
    kUsageParameters = 32108,
    kUsageNote = 32109,
    kUsageOr = 32110,
    kMsgSeeLog = 32112,
    kMsgLoginFailed = 32113,
    kMsgNoLibrary = 32114,
    kMsgNoInputFile = 32115,
    kMsgInputMissing = 32116,
    kMsgNoOutput = 32117,
    kMsgNoSelection = 32118,
    kMsgOutputFolders = 32121,
    kMsgParameterFileMissing = 32122,
    kSaidExported = 32123,          // selection, library, output file
    kSaidExportedListed = 32124,    // parameter file, library, output file
    kSaidImported = 32125,          // input file, library
    kSaidAnalysed = 32126,          // input file, library
    kSaidExportFailed = 32127,
    kSaidImportFailed = 32128,
    kSaidAnalysisFailed = 32129,
    kMsgInputTooLarge = 32130,      // input file
};

// What a run did, for the console: its result and the line that says it.
struct Outcome {
    HRESULT hr = E_FAIL;
    std::string said;
};

enum class Operation { kNone, kImport, kExport, kAnalyse };

plat::ModuleHandle resources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string text(UINT id, const char* argument = "")
{
    char buffer[kParameterSize] = {};
    if (vyxutil_utlRscFormatMsg(buffer, sizeof buffer, resources(), id, argument) != 0)
        return std::to_string(id);
    return buffer;
}

// A console line with three arguments: paths may be long, so more room.
std::string text3(UINT id, const std::string& first, const std::string& second, const std::string& third = "")
{
    char buffer[4 * kParameterSize] = {};
    if (vyxutil_utlRscFormatMsg(buffer, sizeof buffer, resources(), id, first.c_str(), second.c_str(),
                                third.c_str()) != 0)
        return std::to_string(id);
    return buffer;
}

// Where a file named on the command line is: a name without a folder stands
// for the file in the data home.
std::string fullPath(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(plat::profilePath(name.c_str()), ec);
    return ec ? name : path.lexically_normal().string();
}

std::string keyword(UINT id) { return text(id).substr(0, kKeywordSize - 1); }

// The data home's log folder, made for the user alone.
std::string defaultLogFile()
{
    const std::filesystem::path folder = std::filesystem::path(plat::dataHome()) / "log";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return (folder / (std::string(kProgramName) + ".log")).string();
}

// Export and parameter files are profile files: a name without a folder
// stands for the file in the data home.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(plat::profilePath(path.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void log(const std::string& file, const std::string& line, bool withTime = false)
{
    vyxlibutlcfg_logInfoWithTime(file.c_str(), line.c_str(), withTime ? 1 : 0);
}

// Logs the message and gives its text back, for the console.
std::string logMessage(const std::string& file, UINT id, const char* argument = "", bool withTime = false)
{
    std::string line = text(id, argument);
    log(file, line, withTime);
    return line;
}

std::string commandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::vector<std::string> usageLines()
{
    std::vector<std::string> lines{text(kUsageFirst)};
    for (UINT id : {kUsageImport, kUsageExport, kUsageParameters}) {
        lines.push_back("\t" + text(id));
        if (id != kUsageParameters)
            lines.push_back(text(kUsageOr));
    }
    lines.push_back("\t" + text(kUsageNote));
    return lines;
}

// A logged-in record of the library named in the designer's library list.
class Login {
public:
    explicit Login(const std::string& libraryName)
    {
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        char list[kParameterSize] = {};
        hr_ = vyxutil_fileGetIniFilePath(list, kLibraryList, 1);
        if (FAILED(hr_))
            return;
        hr_ = vyxlibmg_librarySessionReadFromIniUsingLibName(&lib_, list, libraryName.c_str());
        if (FAILED(hr_) || hr_ != S_OK) {
            hr_ = FAILED(hr_) ? hr_ : E_FAIL;
            return;
        }
        // Unattended: the stored credentials, never the user's own identity.
        lib_.dwFlags |= kClientLibAutoLogin;
        lib_.dwFlags &= ~kClientLibAllowNetworkLogin;
        lib_.login.lNetworkLogin = 0;
        lib_.session.lNetworkLogin = 0;
        hr_ = vyxlibmg_libraryLogin(&lib_, 0, {});
        loggedIn_ = SUCCEEDED(hr_) && lib_.session.lLoggedIn == 1;
        if (SUCCEEDED(hr_) && !loggedIn_)
            hr_ = E_FAIL;
    }
    ~Login()
    {
        if (loggedIn_)
            vyxlibmg_libraryLogout(&lib_);
        vyxdmobj_ClientLibFree(&lib_);
    }
    Login(const Login&) = delete;
    Login& operator=(const Login&) = delete;
    HRESULT result() const { return hr_; }
    ClientLib* lib() { return &lib_; }

private:
    ClientLib lib_;
    HRESULT hr_ = E_FAIL;
    bool loggedIn_ = false;
};

Outcome importOrAnalyse(const std::string& library, const std::string& input, const std::string& logFile, bool direct)
{
    if (input.empty())
        return {E_FAIL, logMessage(logFile, kMsgNoInputFile)};
    if (!fileExists(input))
        return {E_FAIL, logMessage(logFile, kMsgInputMissing, input.c_str())};
    std::error_code sized;
    const auto bytes = std::filesystem::file_size(plat::profilePath(input.c_str()), sized);
    if (!sized && bytes > cfglb::kMostExportFileBytes)
        return {E_FAIL, logMessage(logFile, kMsgInputTooLarge, fullPath(input).c_str())};
    Login login(library);
    if (FAILED(login.result()))
        return {login.result(), logMessage(logFile, kMsgLoginFailed)};
    const HRESULT hr =
        vyxlibutlcfg_cmdLibraryImportFromCommand(login.lib(), {}, input.c_str(), logFile.c_str(), direct ? 1 : 0);
    if (FAILED(hr))
        return {hr, text(direct ? kSaidImportFailed : kSaidAnalysisFailed)};
    return {hr, text3(direct ? kSaidImported : kSaidAnalysed, fullPath(input), library)};
}

Outcome exportObjects(const std::string& library, const std::string& output, const std::string& logFile,
                      const std::string& selection, bool parameterForm)
{
    if (output.empty())
        return {E_FAIL, logMessage(logFile, kMsgNoOutput)};
    if (FAILED(vyxutil_fileCreatePathDirs(plat::profilePath(output.c_str()).c_str())))
        return {E_FAIL, logMessage(logFile, kMsgOutputFolders, output.c_str())};
    if (selection.empty())
        return {E_FAIL, logMessage(logFile, kMsgNoSelection)};
    Login login(library);
    if (FAILED(login.result()))
        return {login.result(), logMessage(logFile, kMsgLoginFailed)};
    HRESULT hr = E_FAIL;
    if (parameterForm) {
        if (!fileExists(selection))
            return {E_FAIL, logMessage(logFile, kMsgParameterFileMissing, selection.c_str())};
        hr = vyxlibutlcfg_cmdLibraryExportFromParamFile(login.lib(), {}, selection.c_str(), logFile.c_str());
    } else {
        hr = vyxlibutlcfg_cmdLibraryExportFromCommand(login.lib(), {}, output.c_str(), selection.c_str(),
                                                      logFile.c_str());
    }
    if (FAILED(hr))
        return {hr, text(kSaidExportFailed)};
    return {hr, parameterForm ? text3(kSaidExportedListed, fullPath(selection), library, fullPath(output))
                              : text3(kSaidExported, selection, library, fullPath(output))};
}

int run(int argc, char** argv)
{
    const Operation byKeyword = [&] {
        if (argc < 2)
            return Operation::kNone;
        if (plat::equalsIgnoringCase(argv[1], keyword(kKeywordImport)))
            return Operation::kImport;
        if (plat::equalsIgnoringCase(argv[1], keyword(kKeywordExport)))
            return Operation::kExport;
        if (plat::equalsIgnoringCase(argv[1], keyword(kKeywordAnalyse)))
            return Operation::kAnalyse;
        return Operation::kNone;
    }();
    const bool parameterForm = argc == 3 && byKeyword != Operation::kNone;
    const bool importForm = (argc == 4 || argc == 5) && (byKeyword == Operation::kImport || byKeyword == Operation::kAnalyse);
    const bool exportForm = (argc == 5 || argc == 6) && byKeyword == Operation::kExport;

    // Asked for, the usage is the answer: nothing failed and nothing is
    // logged; an option it does not know is named, with the usage.
    std::string usage;
    for (const std::string& line : usageLines())
        usage += line + '\n';
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanConfig", usage.c_str(),
                                                                        kExitFailure))
        return *code;
    std::string logFile = defaultLogFile();
    if (!parameterForm && !importForm && !exportForm) {
        for (const std::string& line : usageLines())
            std::printf("%s\n", line.c_str());
        log(logFile, "");
        log(logFile, commandLine(argc, argv), true);
        for (const std::string& line : usageLines())
            log(logFile, line);
        logMessage(logFile, kMsgEnd, "", true);
        std::printf("\n%s\n", text(kMsgSeeLog, logFile.c_str()).c_str());
        return kExitFailure;
    }

    std::string library, input, output, selection, givenLog;
    if (parameterForm) {
        const std::string parameters = argv[2];
        if (!fileExists(parameters)) {
            log(logFile, "");
            log(logFile, commandLine(argc, argv), true);
            std::printf("%s\n", logMessage(logFile, kMsgParameterFileMissing, parameters.c_str()).c_str());
            std::printf("\n%s\n", text(kMsgSeeLog, logFile.c_str()).c_str());
            return kExitFailure;
        }
        const plat::ProfileSection section(kParameterSection, parameters.c_str());
        auto value = [&](const char* key) {
            const std::string* v = section.find(key);
            return v ? v->substr(0, kParameterSize - 1) : std::string();
        };
        library = value("Library Name");
        input = value("Input File");
        output = value("Output File");
        givenLog = value("Log File");
        selection = parameters;
    } else {
        library = argv[2];
        (byKeyword == Operation::kExport ? output : input) = argv[3];
        if (byKeyword == Operation::kExport) {
            selection = argv[4];
            if (argc == 6)
                givenLog = argv[5];
        } else if (argc == 5) {
            givenLog = argv[4];
        }
    }
    if (!givenLog.empty() && SUCCEEDED(vyxutil_fileCreatePathDirs(givenLog.c_str())))
        logFile = givenLog;
    log(logFile, "");
    log(logFile, commandLine(argc, argv), true);

    Outcome outcome;
    if (parameterForm && library.empty())
        outcome.said = logMessage(logFile, kMsgNoLibrary);
    else if (byKeyword == Operation::kExport)
        outcome = exportObjects(library, output, logFile, selection, parameterForm);
    else
        outcome = importOrAnalyse(library, input, logFile, byKeyword == Operation::kImport);
    logMessage(logFile, kMsgEnd, "", true);
    std::printf("%s\n", outcome.said.c_str());
    std::printf("\n%s\n", text(kMsgSeeLog, logFile.c_str()).c_str());
    return SUCCEEDED(outcome.hr) ? 0 : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    if (FAILED(plat::CoInitializeEx(nullptr, 2)))
        return kExitFailure;
    // An embedded library runs its commands in this process through command
    // libraries loaded by name for each call; the template commands' library
    // stays loaded, as its trace logs outlive a call (an unload midway left
    // the process crashing at its exit).
    const plat::ModuleHandle templates = plat::loadModule("QanCdTwS");
    (void)templates;
    // A library reached over HTTP goes through the SOAP clients of its
    // library and cache services.
    plat::registerModuleClasses({"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaSpC"});
    int code = kExitFailure;
    try {
        code = run(argc, argv);
    } catch (...) {
        code = kExitFailure;
    }
    plat::CoUninitialize();
    return code;
}
