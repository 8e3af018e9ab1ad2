// services/plugins/xmlread/xmlread.cpp — QanInRdr, the import chain's reader
// stage: loads the XML file into the chain's document. Outside XML is read
// as the parser document reads it: nothing fetched, no entity expanded,
// nothing opened outside the file's own folder.
//
// Validation modes: 1 checks the document against its own DTD; 3 against
// the DTD of the second file; 0 and 2 check nothing.

#include "library/plugin/vyxxmlplugin.h"
#include "services/plugins/xmlcommon/xmlcommon.h"

#include "platform/export.h"
#include "platform/tracelog.h"
#include "platform/xml/xmldom.h"

#include <filesystem>
#include <string>

using namespace xmlplg;

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanInRdr");
    return log;
}

constexpr UINT kReading = 15755;
constexpr UINT kUnreadable = 15752;
constexpr UINT kNotWellFormed = 15756;
constexpr UINT kNotValid = 15757;
constexpr DWORD kValidateOwnDtd = 1;
constexpr DWORD kValidateSecondFile = 3;

int read(const Status& status, const char* file, const char* second, const DWORD* mode, plat::XmlDocument* document)
{
    if (!document || !file || !*file)
        return E_FAIL;
    const std::string path = fieldText(file, kPathChars);
    status.report(kReading, {path});
    plat::XmlLoadOptions options;
    options.jobFolder = std::filesystem::path(path).parent_path().string();
    if (!document->load(path, options)) {
        const plat::XmlParseError& e = document->parseError();
        if (e.line > 0)
            status.report(kNotWellFormed, {path, std::to_string(e.line) + ":" + std::to_string(e.linePos), e.reason});
        else
            status.report(kUnreadable, {path});
        return E_FAIL;
    }
    const DWORD validation = mode ? *mode : 0;
    std::string reason;
    if (validation == kValidateOwnDtd && !document->validate({}, &reason)) {
        status.report(kNotValid, {path, reason});
        return E_FAIL;
    }
    if (validation == kValidateSecondFile &&
        !document->validate(second ? fieldText(second, kPathChars) : std::string(), &reason)) {
        status.report(kNotValid, {path, reason});
        return E_FAIL;
    }
    return 0;
}

} // namespace

QAN_EXPORT_C int vyxxml_xmlRead(ClientLib*, plat::HWND context, VyxXmlStatusCallback callback, const char* file,
                                const char* second, const DWORD* validationMode, plat::XmlDocument* document)
{
    plat::TraceScope scope(trace(), "vyxxml_xmlRead");
    int result = E_FAIL;
    try {
        result = read(Status(context, callback), file, second, validationMode, document);
    } catch (...) {
        plat::traceError(trace(), __FILE__, __LINE__, "ERROR: exception while reading the XML file");
    }
    if (document)
        document->Release();
    return result;
}
