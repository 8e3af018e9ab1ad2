// services/plugins/acx/acxcore.cpp — what the customer action plug-in's
// commands share: the string table and status texts, the log file, the
// control file, the entry steps, action files and their item data sections,
// and the program runner.

#include "services/plugins/acx/acxplugin.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/fileini.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxtime.h"
#include "library/libmg.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/tracelog.h"
#include "services/common/vyx3scmn.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace acx {

namespace fs = std::filesystem;

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("AcxPlugin");
    return log;
}

// ---- The string table ------------------------------------------------------------------------

struct TableText {
    UINT id;
    const char* text;
};

constexpr TableText kTexts[] = {
    {1000, "Alder Cross Item Class Action Plugin v%d.%d.%d.%d: Export..."},
    {1001, "Reading item profile..."},
    {1002, "Writing item profile..."},
    {1003, "Checking item class / state export filter..."},
    {1004, "Reading export [Controls] settings..."},
    {1005, "Reading export [%s] item class settings..."},
    {1006, "Reading export [AttributeMap] settings..."},
    {1007, "Processing item class [%s]..."},
    {1008, "Processing item state [%s]..."},
    {1009, "Processing item action [%s]..."},
    {1011, "Item class [%s] not defined for processing..."},
    {1012, "Item state [%s] not defined for processing..."},
    {1013, "Item action [%s] not defined for processing..."},
    {1014, "[%d] attribute maps listed in control file..."},
    {1015, "Generating action file [%s]..."},
    {1016, "Copying item file to export directory..."},
    {1017, "Processing item delete action..."},
    {1018, "Updating property [%s]..."},
    {1019, "Updating property value [%s]..."},
    {1020, "Processing document properties update..."},
    {1021, "Processing document id [%s]..."},
    {1050, "Alder Cross Automation Services Plugin v%d.%d.%d.%d: Import..."},
    {1051, "Reading import [Controls] settings..."},
    {1052, "Executing application [%s]..."},
    {1053, "Executing command line [%s]..."},
    {1054, "[%d] documents ready for import processing..."},
    {1055, "Verifying document [%s] exists..."},
    {1056, "Querying system for children..."},
    {1058, "Including files..."},
    {1059, "Including properties..."},
    {1060, "Processing child components..."},
    {1061, "Processing child id [%s, %s]..."},
    {1062, "Processing child class, state [%s, %s]..."},
    {1063, "Writing %s, %s = %s"},
    {1064, "Execution complete..."},
    {1065, "Alder Cross Item State Action Plugin v%d.%d.%d.%d: Regenerate..."},
    {1066, "Reading regenerate [Controls] settings..."},
    {1085, "Alder Cross Item State Action Plugin v%d.%d.%d.%d: Publish..."},
    {1086, "Reading publish [Controls] settings..."},
    {1087, "Plugin: Publish complete..."},
    {1100, "Alder Cross Automation Services Action Plugin v%d.%d.%d.%d: Report From Template..."},
    {1101, "Reading report from template [Controls] settings..."},
    {1102, "Processing child item type [%s]..."},
    {1103, "Child item type identified in control file..."},
    {1104, "Removing link to existing template child type..."},
    {1105, "Maintaining link to existing template child type..."},
    {1106, "Add new instance of template child type..."},
    {1107, "Adding link to new instance of child type..."},
    {1108, "Adding child item class [%s] to list..."},
    {2001, "%s"},
    {2002, "ERROR [%d]: logging into library."},
    {2003, "ERROR: Control file [%s] does not exist."},
    {2004, "ERROR: No Quorl Item Class property defined."},
    {2005, "ERROR: No Quorl Item State property defined."},
    {2006, "ERROR [%d]: retrieving item profile."},
    {2007, "ERROR: No attribute maps listed in control file."},
    {2008, "ERROR: Action file already exists and can not be overwritten."},
    {2009, "ERROR: Item file [%s] exists and can not be removed."},
    {2010, "ERROR: Copying item file [%s] to export directory."},
    {2011, "ERROR [%d]: Reading Quorl class [%s] definition."},
    {2012, "ERROR [%d]: Reading HF item type [%s] definition."},
    {2050, "ERROR [%d]: Executing application [%s]."},
    {2051, "ERROR [%d]: Loading Quorl Loader."},
    {2052, "ERROR: CSV File [%s] not found."},
    {2053, "ERROR [%d]: Writing item profile to control file."},
    {2054, "ERROR [%d]: Reading request from control file..."},
    {2055, "ERROR [%d]: Copying files from library..."},
    {3000, "WARNING: Item does not have item class value specified."},
    {3001, "WARNING: Item does not have item state value specified."},
    {40600, "ERROR: Item [%s] is not in the action file; its update is ignored."},
};

const char* tableText(UINT id)
{
    for (const TableText& t : kTexts)
        if (t.id == id)
            return t.text;
    return "";
}

// Texts posted as errors, which LogErrors sends to the log file.
bool isErrorText(UINT id)
{
    return (id >= 2001 && id <= 2055 && id != kProgramNotRun) || id == kWritingKey || id == kUpdateNotAllowed;
}

constexpr std::size_t kStatusChars = 2055;
constexpr std::size_t kPathChars = 260;
constexpr std::size_t kValueChars = 255;
constexpr std::size_t kLogTimeSize = 100;
constexpr DWORD kLogTrimPercent = 30;
constexpr DWORD kTimedOut = 258;   // WAIT_TIMEOUT
constexpr DWORD kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND

std::string profileString(const char* section, const char* key, const std::string& file, std::size_t size)
{
    std::string value(size + 1, '\0');
    plat::profileGetString(section, key, "", value.data(), static_cast<DWORD>(value.size()), file.c_str());
    value.resize(std::strlen(value.c_str()));
    return value;
}

} // namespace

// ---- Small texts ---------------------------------------------------------------------------

bool isOn(std::string_view value)
{
    const std::string v = trimmed(value);
    return xmlplg::sameText(v, "yes") || xmlplg::sameText(v, "true") || v == "1";
}

std::string cutText(std::string text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string actionFileExtension(std::string_view value, std::size_t maxChars)
{
    if (value.empty())
        return kDefaultActionFileExt;
    std::string ext = value.front() == '.' ? std::string(value) : "." + std::string(value);
    if (ext.size() > maxChars)
        ext.resize(maxChars);
    return ext;
}

std::string withSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string doubledBackslashes(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\\')
            out += '\\';
    }
    if (out.size() > kPathChars)
        out.resize(kPathChars);
    return out;
}

std::string itemIdOf(const DocId& id)
{
    char text[kValueChars + 1] = {};
    vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, nullptr, 0, &id);
    return text;
}

std::string versionOf(const DocId& id)
{
    char text[kValueChars + 1] = {};
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, text, sizeof text, &id);
    return text;
}

// ---- One call -------------------------------------------------------------------------------

Command::Command(std::string requestIni) : requestIni_(std::move(requestIni)), lib_(std::make_unique<ClientLib>())
{
    std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
    char path[kPathChars + 1] = {};
    vyxutil_fileBuildPathUsingModule(path, kControlFileName, plat::moduleOfAddress(reinterpret_cast<const void*>(&trace)));
    controlFile_ = path;
}

Command::~Command()
{
    if (request_) {
        vyxdmobj_ObjectFree(request_);
        vyxdmobj_ObjectAllocFree(&request_);
    }
    if (activated_)
        vyxlibmg_libraryObjectRelease(lib_.get());
    if (loggedIn_)
        vyxlibmg_libraryLogout(lib_.get());
    vyxdmobj_ClientLibFree(lib_.get());
}

LONG Command::libType() const
{
    return xmlplg::libraryType(lib_.get());
}

void Command::post(int level, UINT id, bool isError, va_list arguments)
{
    char text[kStatusChars + 1] = {};
    std::vsnprintf(text, sizeof text, tableText(id), arguments);
    if (isError ? log_.errors : log_.verbose)
        appendToLog(text);
    if (!window_.empty())
        vyx3scmn_externalPostStatusStringMsg(window_.c_str(), level, 1, text);
}

void Command::progress(int level, UINT id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    post(level, id, isErrorText(id), arguments);
    va_end(arguments);
}

void Command::error(UINT id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    post(3, id, true, arguments);
    va_end(arguments);
}

void Command::libraryError(const VyxErrorBlock& block)
{
    char text[512] = {};
    const DWORD low = static_cast<DWORD>(block.hrCode) & 0xFFFF;
    const DWORD facility = (static_cast<DWORD>(block.hrCode) >> 16) & 0x1FFF;
    if (facility == 4 && low >= 0x4800 && low <= 0x53FF)
        vyxdmerror_formatVyxMsg(text, sizeof text, &block);
    else if (block.dwSource == 3)
        vyxutil_utlSafeStrcpy(text, sizeof text, block.achText);
    else if (block.dwSource == 4)
        vyxutil_utlSafeStrcpy(text, sizeof text, block.system.achText);
    if (text[0])
        error(kLibraryErrorText, text);
}

void Command::appendToLog(const std::string& text)
{
    if (log_.file.empty())
        return;
    std::error_code ec;
    const auto size = fs::file_size(log_.file, ec);
    const LONG limitKB = log_.limitKB < 1 ? 100 : log_.limitKB;
    if (!ec && static_cast<std::uintmax_t>(limitKB) * 1024 < size + text.size() + 1)
        vyxutil_fileLogFileTrim(log_.file.c_str(), static_cast<DWORD>(limitKB), kLogTrimPercent);
    char when[kLogTimeSize] = {};
    vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
    std::ofstream out(log_.file, std::ios::app | std::ios::binary);
    out << when << ", " << text << '\n';
}

bool Command::controlFileExists() const
{
    std::error_code ec;
    return fs::is_regular_file(controlFile_, ec);
}

bool Command::requireControlFile()
{
    if (controlFileExists())
        return true;
    error(kNoControlFile, controlFile_.c_str());
    return false;
}

std::string Command::classSection(const std::string& prefix, const std::string& cls, std::size_t nameChars,
                                  const std::function<void()>& beforeEach) const
{
    for (int n = 1;; ++n) {
        if (beforeEach)
            beforeEach();
        const std::string section = prefix + std::to_string(n);
        const std::string name = cutText(setting(section, "Name"), nameChars);
        if (name.empty())
            return {};
        if (xmlplg::sameText(name, cls))
            return section;
    }
}

std::string Command::setting(const std::string& section, const std::string& key) const
{
    char value[kPathChars + 1] = {};
    if (FAILED(vyxutil_fileGetIniFileSetting(value, sizeof value, section.c_str(), key.c_str(), controlFile_.c_str())))
        return {};
    return value;
}

void Command::readLogSettings(const std::string& section)
{
    log_ = LogSettings{};
    log_.file = setting(section, "LogFile");
    log_.errors = flag(section, "LogErrors");
    log_.verbose = flag(section, "LogVerbose");
    const std::string limit = setting(section, "LogFileMaxSizeInK");
    if (!limit.empty()) {
        const long value = std::strtol(limit.c_str(), nullptr, 10);
        log_.limitKB = value < 1 ? 100 : static_cast<LONG>(std::min<long>(value, 0x7FFFFFFF));
    }
}

std::string Command::prepareFolder(std::string folder)
{
    if (folder.empty())
        folder = plat::tempFolder();
    folder = withSeparator(folder);
    vyxutil_fileCreatePathDirs((folder + "1.tmp").c_str());
    return folder;
}

OutputControls Command::readOutputControls(const std::string& section, std::size_t extensionChars)
{
    OutputControls c;
    c.outputDir = prepareFolder(setting(section, "OutputDir"));
    c.extension = actionFileExtension(setting(section, "ControlFileExt"), extensionChars);
    c.application = setting(section, "OutputApplication");
    c.arguments = setting(section, "OutputCmdArgs");
    if (const std::string limit = setting(section, "OutputTimeLimitSecs"); !limit.empty()) {
        const long value = std::strtol(limit.c_str(), nullptr, 10);
        if (value > 0)
            c.limitSecs = static_cast<DWORD>(value);
    }
    readLogSettings(section);
    return c;
}

bool Command::begin(UINT headline, RequestKind kind, bool needsDocId, bool activate)
{
    plat::TraceScope scope(trace(), "acx::Command::begin");
    window_ = profileString("Service", "ExternalMsgs", requestIni_, kValueChars);
    if (window_ == "0")
        window_.clear();
    progress(1, headline, kVersion[0], kVersion[1], kVersion[2], kVersion[3]);

    HRESULT hr = vyxlibmg_librarySessionReadFromIni(lib_.get(), requestIni_.c_str());
    if (SUCCEEDED(hr))
        hr = vyxlibmg_libraryLogin(lib_.get(), 0, {});
    if (FAILED(hr)) {
        error(kLoginFailed, static_cast<int>(hr));
        plat::traceError(trace(), "AcxPlugin", __LINE__, "login failed");
        result_ = -1;
        return false;
    }
    loggedIn_ = true;

    const LONG requestKind = kind == RequestKind::kLifecycle ? vyxDmObjTypeWipRequest : vyxDmObjTypeProcessRequest;
    vyxdmobj_ObjectAllocInitialize(&request_, libType(), requestKind, nullptr);
    utlVyxList ids{};
    char working[264] = {};
    hr = vyxdmplg_servicePluginReadIniFile(request_, &ids, nullptr, nullptr, working, nullptr, lib_.get(), nullptr,
                                           requestIni_.c_str());
    workingDir_ = working;
    if (SUCCEEDED(hr) && needsDocId) {
        const auto* first = static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, 0, sizeof(DocId)));
        if (ids.dwNumInList == 0 || !first) {
            plat::traceError(trace(), "AcxPlugin", __LINE__, "Doc id list is empty");
            hr = E_FAIL;
        } else {
            docId_ = *first;
            docId_.lLibType = libType();
        }
    }
    vyxdmobj_DocIdListFree(&ids);
    if (FAILED(hr)) {
        error(kRequestUnreadable, static_cast<int>(hr));
        result_ = -1;
        return false;
    }
    if (activate && !lib_->pIVyxDmsLibrary) {
        hr = vyxlibmg_libraryObjectActivate(lib_.get(), 0, {});
        if (FAILED(hr)) {
            result_ = hr;
            return false;
        }
        activated_ = true;
    }
    return true;
}

// ---- Action files ------------------------------------------------------------------------------

std::optional<Command::ActionFile> Command::nameActionFile(const std::string& folder, const std::string& extension)
{
    const std::string base = withSeparator(folder);
    auto n = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
    // A name is taken by making the file: two calls never share one.
    for (int tries = 0; tries < 10000; ++tries, ++n) {
        const std::string path = base + std::to_string(n) + extension;
        progress(2, kGeneratingActionFile, path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return ActionFile{path, std::to_string(n)};
        }
        if (errno != EEXIST)
            break;
    }
    error(kActionFileExists);
    return std::nullopt;
}

void Command::writeKey(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value)
{
    if (log_.errors)
        error(kWritingKey, section.c_str(), key.c_str(), value.c_str());
    plat::profileWriteString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

void Command::writeControlData(const std::string& file, LONG items)
{
    writeKey(file, "ControlData", "ControlData_PluginControlFile", doubledBackslashes(requestIni_));
    writeKey(file, "ControlData", "ControlData_NumberOfItems", std::to_string(items));
}

HRESULT Command::writeItemData(const std::string& file, const Record* profile, DocId* id, const std::string& itemFile,
                               LONG n)
{
    if (!profile || !*profile || !lib_)
        return E_FAIL;
    const std::string section = "ItemData_" + std::to_string(n);
    const auto put = [&](const std::string& word, const std::string& value) {
        writeKey(file, section, section + "_" + word, value);
    };
    if (id) {
        put("Id", itemIdOf(*id));
        put("Version", versionOf(*id));
        if (!id->achDisplay2[0] || !id->achDisplay3[0]) {
            LibCfgProperties properties{};
            if (readLibraryConfig(properties)) {
                const auto fill = [&](char* field, std::size_t size, const char* property) {
                    if (field[0] || !property[0])
                        return;
                    char value[65] = {};
                    vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property, profile->get());
                    vyxutil_utlSafeStrcpy(field, size, value);
                };
                fill(id->achDisplay2, sizeof id->achDisplay2, properties.achClass);
                fill(id->achDisplay3, sizeof id->achDisplay3, properties.achState);
            }
        }
        put("ItemClass", xmlplg::fieldText(id->achDisplay2));
        put("ItemState", xmlplg::fieldText(id->achDisplay3));
    }
    std::error_code ec;
    if (!itemFile.empty() && fs::exists(itemFile, ec))
        put("ItemFileName", doubledBackslashes(itemFile));
    put("NumberOfProperties", "0");
    LONG count = 0;
    if (profile->get()->hdr.libType == vyxLibTypeHoldfastMgr) {
        const auto& attributes = profile->as<DocProfileHoldfast>().attributes;
        const DWORD held = vyxutil_utlVyxListHeldCount(&attributes, sizeof(ProfileAttr));
        for (DWORD i = 0; i < held; ++i) {
            const auto* a = static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(&attributes, i, sizeof(ProfileAttr)));
            const std::string name = a ? xmlplg::fieldText(a->achName) : std::string();
            const char* value = a ? a->pchValue.get() : nullptr;
            if (name.empty() || !value || !*value)
                continue;
            ++count;
            put("PropertyLabel_" + std::to_string(count), name);
            put("PropertyValue_" + std::to_string(count), value);
        }
    }
    put("NumberOfProperties", std::to_string(count));
    return S_OK;
}

// ---- Programs ---------------------------------------------------------------------------------

DWORD Command::runOutputProgram(const OutputControls& controls, const std::string& actionFile)
{
    const std::string argumentText =
        controls.arguments.empty() ? actionFile : controls.arguments + " " + actionFile;
    progress(2, kExecutingApplication, controls.application.c_str());
    progress(2, kExecutingCommandLine, argumentText.c_str());
    std::vector<std::string> arguments = plat::splitArguments(controls.arguments);
    arguments.push_back(actionFile);
    return runProgram(controls.application, arguments, argumentText, controls.limitSecs);
}

DWORD Command::runProgram(const std::string& application, const std::vector<std::string>& arguments,
                          const std::string& argumentText, DWORD limitSecs)
{
    std::vector<std::string> vector{application};
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    plat::Process process;
    DWORD e = application.empty() ? kFileNotFound : process.start(vector, nullptr, true);
    if (e == 0 && !process.wait(limitSecs * 1000)) {
        // A program still running past its limit has not done its work: it
        // is ended, so that nothing it writes later is taken for an answer.
        process.terminate(kTimedOut);
        process.wait(5000);
        e = kTimedOut;
    }
    if (e != 0) {
        const std::string commandLine = "\"" + application + "\" " + argumentText;
        progress(2, kProgramNotRun, static_cast<int>(e), commandLine.substr(0, 511).c_str());
        plat::traceError(trace(), "AcxPlugin", __LINE__, "program not run to its end");
    }
    return e;
}

} // namespace acx
