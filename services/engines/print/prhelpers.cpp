// services/engines/print/prhelpers.cpp — QanPrEng: record fields, status
// posts, print arguments, the submit file and the move of a device's output.

#include "services/engines/print/prenginternal.h"

#include "core/objects/session/session.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace preng {
namespace {

// Print request fields.
constexpr std::size_t kRequestPaperSize = 1339;
constexpr std::size_t kRequestPaperSource = 1404;
constexpr std::size_t kNameSize = 65;
// Method-2 printer options block: the paper source count.
constexpr std::size_t kCfgSourceCount = 1852;
// Allowed-options word: colour value 2 may be chosen.
constexpr DWORD kAllowColour = 1u << 7;

std::string fieldAt(const void* record, std::size_t at, std::size_t size)
{
    const char* p = static_cast<const char*>(record) + at;
    return std::string(p, strnlen(p, size));
}

// The language library's messages, or this module's own when it is not there.
plat::ModuleHandle messageModule()
{
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        return messages;
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
}

bool breaksLine(const std::string& value) { return value.find_first_of("\r\n", 0) != std::string::npos || value.find('\0') != std::string::npos; }

} // namespace

std::string trimmed(const std::string& value)
{
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

void post(unsigned id, int indent, int logLevel, ...)
{
    char text[kServiceStatusTextSize] = {};
    va_list args;
    va_start(args, logLevel);
    const DWORD error = vyxutil_utlRscVFormatMsg(text, sizeof text, messageModule(), id, args);
    va_end(args);
    if (error != 0)
        std::snprintf(text, sizeof text, "Print engine message %u.", id);
    vyxservc_PostRscStatusMsg(0, {}, indent, logLevel, text);
}

std::string messageText(unsigned id)
{
    char text[kServiceStatusTextSize] = {};
    if (vyxutil_utlRscFormatMsg(text, sizeof text, messageModule(), id) != 0)
        return std::to_string(id);
    return text;
}

std::string engineFolder()
{
    std::string folder = plat::dataHome();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string requestPaperSize(const PrintRequest& request) { return fieldAt(&request, kRequestPaperSize, kNameSize); }
std::string requestPaperSource(const PrintRequest& request) { return fieldAt(&request, kRequestPaperSource, kNameSize); }
void setRequestPaperSize(PrintRequest* request, const std::string& name)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(request) + kRequestPaperSize, kNameSize, name.c_str());
}
int requestCopies(const PrintRequest& request) { return request.lValue3; }

int configuredPaperIndex(const PrintCfg& cfg, const std::string& name)
{
    const LONG count = std::min<LONG>(std::max<LONG>(cfg.lNextPrinter, 0), kPrinterEntryCount);
    for (LONG i = 0; i < count; ++i)
        if (!name.empty() && strcasecmp(text(cfg.printers[i].achName).c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

std::string configuredPaperSource(const PrintCfg& cfg)
{
    LONG selected = cfg.print.type2.lValue3;
    if (selected < 0 || selected >= kPrintType2NameCount)
        selected = 0;
    return text(cfg.print.type2.aachNames[selected]);
}

bool configSupportsColour(const PrintCfg& cfg) { return (cfg.print.type2.dwOptions1 & kAllowColour) != 0; }

void setSourceCount(PrintCfg* cfg, LONG count) { std::memcpy(reinterpret_cast<BYTE*>(cfg) + kCfgSourceCount, &count, sizeof count); }

bool printArguments(std::vector<std::string>* arguments, const std::string& commandTemplate, const std::string& file,
                    int copies)
{
    arguments->clear();
    if (breaksLine(commandTemplate))
        return false;
    std::vector<std::string> words;
    std::string word;
    bool inQuotes = false;
    bool haveWord = false;
    for (char c : commandTemplate) {
        if (c == '"') {
            inQuotes = !inQuotes;
            haveWord = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveWord)
                words.push_back(word);
            word.clear();
            haveWord = false;
        } else {
            word += c;
            haveWord = true;
        }
    }
    if (inQuotes)
        return false;
    if (haveWord)
        words.push_back(word);
    const std::string number = std::to_string(copies);
    for (std::string& w : words) {
        std::string out;
        for (std::size_t at = 0; at < w.size();) {
            if (strncasecmp(w.c_str() + at, "%filename%", 10) == 0) {
                out += file;
                at += 10;
            } else if (strncasecmp(w.c_str() + at, "%numcopies", 10) == 0) {
                out += number;
                at += 10;
            } else {
                out += w[at++];
            }
        }
        arguments->push_back(out);
    }
    return true;
}

std::string submitFilePath(const std::string& document)
{
    const std::size_t slash = document.find_last_of("/\\");
    const std::size_t dot = document.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return document.substr(0, dot) + ".Ini";
    return document + ".Ini";
}

HRESULT writeSubmitFile(const std::string& path, const char* outputFile, const std::string& document,
                        const PrintCfg& cfg, const PrintRequest& request, ServiceThread* session,
                        std::string* refused)
{
    std::vector<plat::ProfileWrite> writes;
    const auto put = [&](const char* section, const char* key, const std::string& value) {
        writes.push_back({section, key, value});
    };
    const ClientLib* library = session ? &session->library : nullptr;
    const LibSession* login = library ? &library->login : nullptr;
    const LONG type = login ? login->hdr.libType : request.docId.lLibType;
    put("LibraryData", "Name", login ? text(login->hdr.achName) : std::string());
    put("LibraryData", "Type", std::to_string(type));
    const DocId& id = request.docId;
    switch (type) {
    case vyxLibTypeBrixomDS:
        if (login) {
            put("LibraryData", "BrixomServer", text(login->brixom.achLibraryMachine));
            put("LibraryData", "BrixomSystem", text(login->brixom.achLibrarySystem));
        }
        put("DocIdData", "BrixomItemId", text(id.id.brixom.achItemId));
        if (id.id.brixom.achVersionId[0])
            put("DocIdData", "BrixomVersId", text(id.id.brixom.achVersionId));
        break;
    case vyxLibTypeVelcorDoc:
        if (login) {
            put("LibraryData", "VelcorDocServer", text(login->velcorDoc.achLibraryMachine));
            put("LibraryData", "VelcorDocLibName", text(login->velcorDoc.achLibrarySystem));
        }
        put("DocIdData", "VelcorDocDocId", text(id.id.velcor.achDocId));
        put("DocIdData", "VelcorDocVersion", text(id.id.velcor.achVersion));
        put("DocIdData", "VelcorDocDraft", text(id.id.velcor.achDraft));
        break;
    case vyxLibTypeHoldfastMgr:
        if (login)
            put("LibraryData", "HoldfastMgrDBName", text(login->holdfast.achLibrarySystem));
        put("DocIdData", "HoldfastMgrDocId", text(id.id.holdfast.achItemId));
        put("DocIdData", "HoldfastMgrVersion", text(id.id.holdfast.achVersion));
        break;
    default: break;
    }
    put("FileData", "FullFileSpec", document);
    if (outputFile && *outputFile)
        put("FileData", "OutputFile", outputFile);
    put("RequestData", "User", text(request.achName1));
    put("RequestData", "Group", text(request.achName2));
    put("CfgData", "Name", text(cfg.hdr.achName));
    put("CfgData", "SubmitCmd", text(cfg.print.type3.achText));
    // A value that would end its line would add keys or sections of its own.
    for (const plat::ProfileWrite& w : writes) {
        if (breaksLine(w.value)) {
            *refused = w.section + "/" + w.key;
            return E_INVALIDARG;
        }
    }
    std::error_code ec;
    fs::remove(path, ec);
    return plat::profileWriteStrings(writes, path.c_str()) == 0 ? S_OK : E_FAIL;
}

HRESULT takeOutput(const std::string& portFile, const std::string& outputFile)
{
    std::error_code ec;
    if (fs::exists(outputFile, ec) && !fs::exists(portFile, ec) && !fs::exists(portFile + ".pdf", ec))
        return S_OK;
    for (const std::string& from : {portFile + ".pdf", portFile}) {
        if (!fs::exists(from, ec))
            continue;
        plat::File probe;
        if (probe.open(from.c_str(), plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                       plat::File::Disposition::kOpenExisting)
            != 0)
            return kOutputPending;
        probe.close();
        if (from == outputFile)
            return S_OK;
        fs::rename(from, outputFile, ec);
        if (ec) {
            fs::copy_file(from, outputFile, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return kOutputPending;
            fs::remove(from, ec);
        }
        return S_OK;
    }
    return kOutputPending;
}

} // namespace preng
