// library/plugin/plgcmdline.cpp — the client plug-in INI file, document ids
// in request INI files, and the expansion of plug-in command lines.

#include "library/plugin/plginternal.h"

#include "core/objects/session/docid.h"
#include "core/util/filepath.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qanplg {

namespace {

constexpr std::size_t kMaxCommandLine = 2047;
constexpr std::size_t kMaxIds = 1055;
constexpr std::size_t kMaxEnvironmentValue = 1054;
constexpr const char* kDocIdSection = "DocIdList";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

const DocId* docIdAt(const utlVyxList* list, DWORD i)
{
    return static_cast<const DocId*>(vyxutil_utlVyxListItem(list, i, sizeof(DocId)));
}

bool hasPersistentId(const DocId& id)
{
    return id.lLibType == vyxLibTypeHoldfastMgr && id.id.holdfast.achIdentity[0] != '\0';
}

// The id as a request file or a command line names it.
std::string idText(const DocId& id)
{
    if (hasPersistentId(id))
        return std::string(id.id.holdfast.achIdentity, strnlen(id.id.holdfast.achIdentity,
                                                                    sizeof id.id.holdfast.achIdentity));
    char text[kMaxIds + 1] = {};
    vyxdmobj_DocIdToString(&id, text, sizeof text, ':');
    return text;
}

std::string installFolder()
{
    std::string folder = plat::moduleFolder();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

// What one name in '%' becomes; nothing when it stays as it is.
std::optional<std::string> valueOf(std::string_view name, const CommandLineContext& context)
{
    if (equalsIgnoringCase(name, "DMInstall"))
        return installFolder();
    if (equalsIgnoringCase(name, "DMPlugin")) {
        char folder[kPathSize] = {};
        if (context.server)
            vyxcache_fileServerPluginRootGet(folder, sizeof folder);
        else
            vyxcache_fileClientGetPluginPath(folder, sizeof folder);
        return std::string(folder);
    }
    const std::string variable(name);
    if (context.path) {
        if (const char* value = std::getenv(variable.c_str()))
            return std::string(value).substr(0, kPathSize - 1);
        return std::nullopt;
    }
    if (equalsIgnoringCase(name, "DMPluginFile")) {
        char path[kPathSize] = {};
        if (FAILED(vyxdmplg_clientPluginWriteIniFile(path, context.cfg, context.docIds, context.lib)))
            return std::string();
        return std::string(path);
    }
    if (equalsIgnoringCase(name, "DMId")) {
        std::string ids;
        for (DWORD i = 0; context.docIds && i < context.docIds->dwNumInList; ++i) {
            const DocId* id = docIdAt(context.docIds, i);
            if (id == nullptr)
                break;
            ids += (i ? ", " : "") + idText(*id);
        }
        return ids.substr(0, kMaxIds);
    }
    if (const char* value = std::getenv(variable.c_str()))
        return std::string(value).substr(0, kMaxEnvironmentValue);
    return std::nullopt;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Appends a piece, dropping its leading separator when the text ends with one.
void appendPiece(std::string& text, std::string_view piece)
{
    if (!piece.empty() && isSeparator(piece.front()) && !text.empty() && isSeparator(text.back()))
        piece.remove_prefix(1);
    text.append(piece);
}

} // namespace

HRESULT writeLibrarySection(const char* file, const ClientLib& lib)
{
    auto session = std::make_unique<ClientLib>(lib);
    std::memset(session->session.brixom.achPassword, 0, sizeof session->session.brixom.achPassword);
    std::memset(session->session.velcorDoc.achPassword, 0, sizeof session->session.velcorDoc.achPassword);
    std::memset(session->session.holdfast.achPassword, 0, sizeof session->session.holdfast.achPassword);
    return vyxlibmg_librarySessionWriteToIni(file, session.get());
}

std::string expandCommandLine(const std::string& templateText, const CommandLineContext& context)
{
    const std::string source = templateText.substr(0, kMaxCommandLine);
    std::string text;
    std::size_t at = 0;
    while (at < source.size()) {
        const std::size_t open = source.find('%', at);
        const std::size_t close = open == std::string::npos ? open : source.find('%', open + 1);
        if (close == std::string::npos) {
            appendPiece(text, std::string_view(source).substr(at));
            break;
        }
        appendPiece(text, std::string_view(source).substr(at, open - at));
        const std::string_view name = std::string_view(source).substr(open + 1, close - open - 1);
        const std::optional<std::string> value = valueOf(name, context);
        appendPiece(text, value ? std::string_view(*value) : std::string_view(source).substr(open, close - open + 1));
        at = close + 1;
    }
    return text.substr(0, kMaxCommandLine);
}

std::vector<std::string> expandCommandLineArguments(const std::string& templateText,
                                                    const CommandLineContext& context)
{
    std::vector<std::string> arguments;
    for (const std::string& piece : plat::splitArguments(std::string_view(templateText).substr(0, kMaxCommandLine)))
        arguments.push_back(expandCommandLine(piece, context));
    return arguments;
}

} // namespace qanplg

using qanplg::guarded;

HRESULT vyxdmplg_servicePluginWriteDocIdToIniFile(const char* iniFile, const DocId* id, LONG number)
{
    return guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (iniFile == nullptr || id == nullptr)
            return E_FAIL;
        char text[qanplg::kMaxIds + 1] = {};
        vyxdmobj_DocIdToString(id, text, sizeof text, ':');
        const std::string key = "DocId_" + std::to_string(number);
        plat::profileWriteString(qanplg::kDocIdSection, key.c_str(), text, iniFile);
        if (qanplg::hasPersistentId(*id)) {
            const std::string pid = "DocId_PID_" + std::to_string(number);
            plat::profileWriteString(qanplg::kDocIdSection, pid.c_str(), qanplg::idText(*id).c_str(), iniFile);
        }
        return S_OK;
    });
}

HRESULT vyxdmplg_servicePluginReadDocIdFromIniFile(DocId* id, LONG number, LONG libType, const char* iniFile)
{
    return guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (id == nullptr || iniFile == nullptr)
            return E_FAIL;
        std::memset(id, 0, sizeof *id);
        char text[qanplg::kMaxIds + 1] = {};
        const std::string key = "DocId_" + std::to_string(number);
        plat::profileGetString(qanplg::kDocIdSection, key.c_str(), "", text, sizeof text, iniFile);
        if (text[0] == '\0') {
            PLG_ERROR("doc id is invalid");
            return E_FAIL;
        }
        if (FAILED(vyxdmobj_DocIdFromString(libType, id, text, ':')) || vyxdmobj_DocIdIsEmpty(id)) {
            PLG_ERROR("doc id is empty");
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxdmplg_clientPluginWriteIniFile(char* path, const PluginCfg* cfg, const utlVyxList* docIds, ClientLib* lib)
{
    return guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (path == nullptr || cfg == nullptr || lib == nullptr)
            return E_FAIL;
        char file[qanplg::kPathSize] = {};
        if (const HRESULT hr = vyxutil_utlGenerateUniqueFileName(file, sizeof file, nullptr, "ini"); FAILED(hr))
            return hr;
        if (const HRESULT hr = qanplg::writeLibrarySection(file, *lib); FAILED(hr))
            return hr;
        plat::profileWriteString("Service", "PluginCfgName", cfg->hdr.achName, file);
        for (DWORD i = 0; docIds && i < docIds->dwNumInList; ++i)
            if (const DocId* id = qanplg::docIdAt(docIds, i))
                vyxdmplg_servicePluginWriteDocIdToIniFile(file, id, static_cast<LONG>(i + 1));
        std::snprintf(path, qanplg::kPathSize, "%s", file);
        return S_OK;
    });
}

HRESULT vyxdmplg_expandCmdLineArgs(char* out, DWORD size, const char* templateText, const PluginCfg* cfg,
                                   const utlVyxList* docIds, ClientLib* lib)
{
    return guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (out == nullptr || templateText == nullptr)
            return E_FAIL;
        const std::string text = qanplg::expandCommandLine(templateText, {cfg, docIds, lib});
        if (!text.empty() && size > 0)
            std::snprintf(out, size, "%s", text.c_str());
        return S_OK;
    });
}
