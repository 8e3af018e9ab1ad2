// services/plugins/acx/acxentries.cpp — the five entry points of the
// customer action plug-in, and its two small commands: regenerate (an
// action file for one item, handed to the customer's program) and import
// (the listed files that exist handed to the item loader).

#include "services/plugins/acx/acxplugin.h"
#include "services/plugins/acx/acxcommands.h"

#include "library/plugin/vyxdmplg.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/utf8check.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace acx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRegenerateControls = "AcxRegenerateActionCmd_Controls";
constexpr const char* kImportControls = "AcxImportProcessCmd_Controls";
constexpr LONG kItemLoaderProduct = 10;
constexpr std::size_t kCsvLineChars = 3998;
// The item loader, a program beside the plug-in.
constexpr const char* kItemLoaderName = "QanLoader";

// The module keeps the settings of one command at a time.
std::mutex& oneCommandAtATime()
{
    static std::mutex m;
    return m;
}

template <class Body>
LONG runEntry(const char* requestIni, UINT headline, RequestKind kind, bool needsDocId, bool activate, Body body)
{
    if (!requestIni || !*requestIni)
        return -1;
    try {
        std::lock_guard lock(oneCommandAtATime());
        Command c(requestIni);
        if (!c.begin(headline, kind, needsDocId, activate))
            return c.result();
        return body(c);
    } catch (...) {
        return -1;
    }
}

// Removes the action file when the command ends: it names the request INI,
// which is the caller's, and is of no use once the program has run.
class ActionFileRemover {
public:
    explicit ActionFileRemover(std::string path) : path_(std::move(path)) {}
    ~ActionFileRemover()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove(path_, ec);
    }
    ActionFileRemover(const ActionFileRemover&) = delete;
    ActionFileRemover& operator=(const ActionFileRemover&) = delete;

private:
    std::string path_;
};

LONG regenerate(Command& c)
{
    if (!c.requireControlFile())
        return -1;
    c.progress(2, kReadingRegenerateControls);
    const OutputControls controls = c.readOutputControls(kRegenerateControls, kActionFileExtChars);
    c.progress(2, kReadingProfile);
    Record profile(c.libType(), vyxDmObjTypeDocProfile);
    if (const HRESULT hr = c.readProfile(profile, c.docId()); FAILED(hr)) {
        c.error(kProfileUnreadable, static_cast<int>(hr));
        return -1;
    }
    const auto file = c.nameActionFile(controls.outputDir, controls.extension);
    if (!file)
        return -1;
    ActionFileRemover remover(file->path);
    c.writeControlData(file->path, 1);
    if (const HRESULT hr = c.writeItemData(file->path, &profile, &c.docId(), {}, 1); FAILED(hr)) {
        c.error(kItemNotWritten, static_cast<int>(hr));
        return -1;
    }
    if (c.runOutputProgram(controls, file->path) != 0)
        return -1;
    c.progress(2, kExecutionComplete);
    return 0;
}

long buildWorkingCsv(Command& c, const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    if (!in || !out)
        return -1;
    const long count =
        workingCsv(in, out, [&](const std::string& path) { c.progress(2, kVerifyingDocument, path.c_str()); });
    return out ? count : -1;
}

LONG import(Command& c)
{
    if (!c.requireControlFile())
        return -1;
    c.progress(2, kReadingImportControls);
    const std::string csv = c.setting(kImportControls, "CSVFile");
    std::error_code ec;
    if (csv.empty() || !fs::is_regular_file(csv, ec)) {
        c.error(kCsvNotFound, csv.c_str());
        return -1;
    }
    const std::string loadDefinition = c.setting(kImportControls, "VLDFile");
    LogSettings fixed;
    fixed.errors = fixed.verbose = true;
    c.setLogSettings(fixed);
    DWORD limitSecs = kLoaderLimitSecs;
    if (const std::string limit = c.setting(kImportControls, "LoaderTimeLimitSecs"); !limit.empty())
        if (const long value = std::strtol(limit.c_str(), nullptr, 10); value > 0)
            limitSecs = static_cast<DWORD>(value);

    const auto working = c.nameActionFile(fs::path(csv).parent_path().string(), ".CSV");
    if (!working)
        return -1;
    ActionFileRemover remover(working->path);
    const long count = buildWorkingCsv(c, csv, working->path);
    if (count < 0)
        return -1;
    c.progress(2, kDocumentsReady, static_cast<int>(count));
    if (count < 1)
        return 0;
    if (const HRESULT hr = vyxdmplg_processPluginProduct(kItemLoaderProduct, c.lib(), 1, 1, 0, 0, 0, {}); hr != 0) {
        c.error(kLoaderNotReady, static_cast<int>(hr));
        return -1;
    }
    const std::string loader = fs::path(c.controlFile()).parent_path() / kItemLoaderName;
    // Each path is an argument of its own, whatever blanks it holds.
    const std::string shown = c.requestIni() + " " + working->path + " " + loadDefinition;
    c.progress(2, kExecutingApplication, loader.c_str());
    c.progress(2, kExecutingCommandLine, shown.c_str());
    c.runProgram(loader, {c.requestIni(), working->path, loadDefinition}, shown, limitSecs);
    c.progress(2, kExecutionComplete);
    return 0;
}

} // namespace

long workingCsv(std::istream& list, std::ostream& out, const std::function<void(const std::string&)>& verifying)
{
    // A line longer than the loader takes is cut, on a whole character.
    const auto cut = [](const std::string& line) {
        return trimmed(std::string_view(line).substr(0, plat::wholeUtf8Prefix(line, kCsvLineChars)));
    };
    std::string line;
    if (!std::getline(list, line))
        return -1;
    line = cut(line);
    if (line.empty())
        return -1;
    out << line << '\n';
    long count = 0;
    while (std::getline(list, line)) {
        line = cut(line);
        if (line.empty())
            continue;
        const std::string path = trimmed(line.substr(0, line.find(',')));
        verifying(path);
        // The file is looked for by the path's text up to a NUL byte, which
        // the loader would read whole: such a path names no file.
        std::error_code ec;
        if (!path.empty() && path.find('\0') == std::string::npos && fs::is_regular_file(path, ec)) {
            out << line << '\n';
            ++count;
        }
    }
    return count;
}

} // namespace acx

using acx::RequestKind;

QAN_EXPORT_C LONG acxExportActionPluginCmd(const char* requestIni)
{
    return acx::runEntry(requestIni, acx::kExportHeadline, RequestKind::kLifecycle, true, false, acx::exportAction);
}

QAN_EXPORT_C LONG acxImportProcessPluginCmd(const char* requestIni)
{
    return acx::runEntry(requestIni, acx::kImportHeadline, RequestKind::kProcess, false, false, acx::import);
}

QAN_EXPORT_C LONG acxRegenerateActionPluginCmd(const char* requestIni)
{
    return acx::runEntry(requestIni, acx::kRegenerateHeadline, RequestKind::kLifecycle, true, true, acx::regenerate);
}

QAN_EXPORT_C LONG acxPublishActionPluginCmd(const char* requestIni)
{
    const LONG result =
        acx::runEntry(requestIni, acx::kPublishHeadline, RequestKind::kLifecycle, true, true, [](acx::Command& c) {
            const LONG r = acx::publishAction(c);
            c.progress(1, acx::kPublishComplete);
            return r;
        });
    return result;
}

QAN_EXPORT_C LONG acxReportFromTemplateActionPluginCmd(const char* requestIni)
{
    // Every outcome is reported through the status texts alone.
    acx::runEntry(requestIni, acx::kReportHeadline, RequestKind::kProcess, true, true, [](acx::Command& c) {
        acx::reportFromTemplateAction(c);
        return LONG{0};
    });
    return 0;
}
