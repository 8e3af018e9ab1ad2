// integration/cad/common/cadbind.cpp — loading the suite by name and the
// requests every CAD integration sends.

#include "integration/cad/common/cadbind.h"

#include "platform/windowlist.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace cadbind {

std::string moduleFolder(const void* anchor)
{
    std::string path = plat::moduleFileName(plat::moduleOfAddress(anchor));
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

plat::ModuleHandle loadLibrary(const std::string& folder, const char* name)
{
    plat::ModuleHandle module;
    if (!folder.empty())
        module = plat::loadModule((folder + name).c_str());
    if (!module)
        module = plat::loadModule(name);
    return module;
}

HRESULT Libraries::load(plat::ModuleHandle& out, const std::string& folder, const char* name)
{
    out = loadLibrary(folder, name);
    if (!out)
        return static_cast<HRESULT>(plat::moduleErrorCode());
    loaded_.push_back(out);
    return S_OK;
}

void Libraries::releaseAll()
{
    while (!loaded_.empty()) {
        plat::unloadModule(loaded_.back());
        loaded_.pop_back();
    }
    unloadLoader();
}

HRESULT Libraries::loadLoader(const std::string& folder)
{
    loader_ = loadLibrary(folder, "QanApLdr.dll");
    if (!loader_)
        return static_cast<HRESULT>(plat::moduleErrorCode());
    VYXAPLDR_FN_AppIntLoad load = nullptr;
    if (!bind(loader_, "vyxapldr_AppIntLoad", load) || !bind(loader_, "vyxapldr_AppIntUnload", unload_)) {
        unload_ = nullptr;
        plat::unloadModule(loader_);
        loader_ = {};
        return E_FAIL;
    }
    return load();
}

void Libraries::unloadLoader()
{
    if (unload_)
        unload_();
    unload_ = nullptr;
    if (loader_)
        plat::unloadModule(loader_);
    loader_ = {};
}

bool bindViewerApi(plat::ModuleHandle apint, RequestCalls& request, ViewerApiCalls& calls)
{
    return bind(apint, "vyxapint_desktopIsRunning", calls.isRunning) &&
           bind(apint, "vyxapint_appIntOperationProcess", request.process) &&
           bind(apint, "vyxapint_appIntOperationFree", request.free) &&
           bind(apint, "vyxapint_appIntDocListFree", calls.docListFree) &&
           bind(apint, "vyxapint_appIntDocListAddDoc", request.addDoc) &&
           bind(apint, "vyxapint_desktopStart", calls.desktopStart) &&
           bind(apint, "vyxapint_AppIntegrationGetCfg", calls.integrationCfg) &&
           bind(apint, "vyxapint_objectAllocInitialize", calls.objectAlloc) &&
           bind(apint, "vyxapint_objectAllocFree", calls.objectFree);
}

Request::Request(const RequestCalls& calls, int32_t opCmd, int32_t appType, const char* appName, VyxHandle owner)
    : calls_(calls), op_(new VyxAppIntOperation{})
{
    std::memset(op_.get(), 0, sizeof *op_);
    op_->opCmd = opCmd;
    op_->callFlags = VYXAPPINT_CALL_SET;
    op_->hWndParent = owner;
    op_->appType = appType;
    setField(op_->achAppName, appName);
}

Request::~Request()
{
    // Profiles handed in belong to the caller: the record must not free them.
    for (uint32_t i = 0; !given_.empty() && i < documentCount(); ++i)
        if (VyxAppIntDoc* entry = document(i);
            entry && std::find(given_.begin(), given_.end(), entry->pProfile) != given_.end())
            entry->pProfile = 0;
    calls_.free(op_.get());
}

bool Request::addDocument(const char* fileSpec, const char* library, int32_t hostDocCode, VyxHandle profile)
{
    auto entry = std::make_unique<VyxAppIntDoc>();
    std::memset(entry.get(), 0, sizeof *entry);
    setField(entry->achFileSpec, fileSpec ? fileSpec : "");
    setField(entry->achLibrary, library ? library : "");
    entry->hostDocCode = hostDocCode;
    entry->pProfile = profile;
    if (calls_.addDoc(&op_->docList, entry.get()) != 0)
        return false;
    op_->callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
    if (profile)
        given_.push_back(profile);
    return true;
}

int32_t Request::process()
{
    calls_.process(op_.get());
    return op_->opStatus;
}

VyxAppIntDoc* Request::document(uint32_t index) const
{
    return static_cast<VyxAppIntDoc*>(calls_.listItem(&op_->docList, index, sizeof(VyxAppIntDoc)));
}

VyxAppIntDoc* Request::child(const VyxAppIntDoc& parent, uint32_t index) const
{
    return static_cast<VyxAppIntDoc*>(calls_.listItem(&parent.children, index, sizeof(VyxAppIntDoc)));
}

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::size_t wholeCharacters(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text.size();
    std::size_t n = bytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void setField(char* field, std::size_t size, const std::string& text)
{
    if (size == 0)
        return;
    const std::size_t n = wholeCharacters(text, size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string fileNamePart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string folderPart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string withExtension(const std::string& path, const std::string& extension)
{
    const std::size_t name = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

uint32_t cfgWord(const DmObj* cfg, std::size_t offset)
{
    uint32_t v = 0;
    if (cfg)
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(cfg) + offset, sizeof v);
    return v;
}

void readViewerSettings(IntegrationCfgCall read, DmObj* cfg, const char* file, int32_t appType)
{
    constexpr uint32_t kDefaultMaxDocs = 30;
    if (!cfg || !read)
        return;
    read(cfg, file, nullptr, appType);
    if (cfgWord(cfg, kViewerMaxDocs) == 0)
        std::memcpy(reinterpret_cast<unsigned char*>(cfg) + kViewerMaxDocs, &kDefaultMaxDocs, sizeof kDefaultMaxDocs);
}

plat::WindowHandle findTopWindow(const char* className)
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.local && w.className == className)
            return w.handle;
    return {};
}

} // namespace cadbind
