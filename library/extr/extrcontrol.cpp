// library/extr/extrcontrol.cpp — the program's command line, its control
// file and its debug log.

#include "library/extr/extr.h"

#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace extr {
namespace {

constexpr const char* kSection = "Control";
constexpr const char* kDebugFileName = "QANEXTR.DBG";
constexpr const char* kStartLine = "QanExtr.Exe: starting link extraction process\n";
// Values longer than a path are read whole enough to be refused.
constexpr DWORD kValueSize = 4096;

std::string readValue(const char* key, const char* file)
{
    std::string value(kValueSize, '\0');
    value.resize(plat::profileGetString(kSection, key, "", value.data(), kValueSize, file));
    return value;
}

bool isPlainFile(const char* path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(plat::nativePath(path), error);
}

} // namespace

void writeDebugStart(const Control& control)
{
    if (std::FILE* log = plat::openFileStream(control.debugFile, "ab")) {
        std::fputs(kStartLine, log);
        std::fclose(log);
    }
}

std::string controlPathFromArguments(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    if (text.empty() && argc > 0 && argv[0])
        text = argv[0];
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    return text;
}

HRESULT readControl(const char* controlPath, Control* control)
{
    // Only a plain file is read: a folder or a pipe would never give an answer.
    if (!controlPath || !*controlPath || !isPlainFile(controlPath))
        return E_FAIL;
    Control read;
    read.scanFile = readValue("ScanFileSpec", controlPath);
    read.reportFile = readValue("ReportFileSpec", controlPath);
    // Only the first character of the number counts.
    const std::string schemaMgmt = readValue("WordMLSchemaMgmt", controlPath);
    read.wordMlSchemaMgmt = !schemaMgmt.empty() && schemaMgmt[0] >= '0' && schemaMgmt[0] <= '9' ? schemaMgmt[0] - '0' : 0;
    const std::string debug = readValue("Debug", controlPath);
    read.debug = plat::equalsIgnoringCase(debug, "TRUE") || plat::equalsIgnoringCase(debug, "YES");
    read.debugFile = readValue("DebugFileSpec", controlPath);
    if (read.debugFile.empty())
        read.debugFile = plat::dataHome() + "/" + kDebugFileName;
    // A path cut to fit would name another file: such a control file is refused.
    if (read.scanFile.empty() || read.reportFile.empty() || read.scanFile.size() > kMaxPath ||
        read.reportFile.size() > kMaxPath)
        return E_FAIL;
    *control = std::move(read);
    return S_OK;
}

} // namespace extr

HRESULT vyxextr_main(int argc, const char* const* argv)
{
    const std::string controlPath = extr::controlPathFromArguments(argc, argv);
    extr::Control control;
    if (FAILED(extr::readControl(controlPath.c_str(), &control)))
        return E_FAIL;
    if (control.debug)
        extr::writeDebugStart(control);
    return extr::scan(control);
}
