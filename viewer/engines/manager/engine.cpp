// viewer/engines/manager/engine.cpp — one engine plug-in: its INI entry, its
// title, loading and binding its entry points, and the calls through them.

#include "platform/file.h"
#include "viewer/engines/manager/enginelist.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qzimg {

const char* const kEntryPointNames[kEntryPointCount] = {
    "ImageEngInit", "ImageEngDeInit", "ImageEngInstall", "ImageEngUnInstall", "ImageEngGetError",
    "ImageEngGetErrorString", "ImageEngGet", "ImageEngPut", "ImageEngCapability", "ImageEngInitDocument",
    "ImageEngDeInitDocument", "ImageEngAddFileToDocument", "ImageEngRemoveFileFromDocument",
    "ImageEngGetNumberOfPages", "ImageEngIsFileInDocument", "ImageEngInitPage", "ImageEngDeInitPage",
    "ImageEngGetPageMinScale", "ImageEngGetPageMaxScale", "ImageEngGetPageSize", "ImageEngPageResolution",
    "ImageEngQueryNewPalette", "ImageEngPaletteChanged", "ImageEngRectOfPageToBitmap", "ImageEngShowPage",
    "ImageEngInitFile", "ImageEngDeInitFile", "ImageEngReloadFile", "ImageEngFileNumberOfPages",
    "ImageEngGetTypeOfFile", "ImageEngGetFileType", "ImageEngConfigAll", "ImageEngBuildThumbNails",
    "ImageEngRegFormCallback", "ImageEngCaptureConfig", "ImageEngCaptureDevice", "ImageEngCapture",
    "ImageEngCaptureDevicesCount", "ImageEngCaptureDeviceTitle", "ImageEngPrintConfig", "ImageEngPrintDevice",
};

namespace {

// The order in which the required entry points are tested: the first one
// missing is the one reported.
constexpr EntryPoint kRequiredOrder[] = {
    epInit, epDeInit, epInstall, epUnInstall, epGetError, epGetErrorString, epGet, epPut, epCapability,
    epInitDocument, epDeInitDocument, epAddFileToDocument, epRemoveFileFromDocument, epGetNumberOfPages,
    epIsFileInDocument, epInitPage, epDeInitPage, epGetPageMinScale, epGetPageMaxScale, epGetPageSize,
    epPageResolution, epQueryNewPalette, epPaletteChanged, epRectOfPageToBitmap, epGetFileType, epConfigAll,
    epBuildThumbNails, epShowPage, epInitFile, epDeInitFile, epReloadFile, epFileNumberOfPages, epGetTypeOfFile,
    epCaptureConfig, epCaptureDevice, epCapture, epCaptureDevicesCount, epCaptureDeviceTitle, epPrintConfig,
    epPrintDevice,
};
static_assert(std::size(kRequiredOrder) == kEntryPointCount - 1);

constexpr unsigned kTitlePrefix = 11111;
constexpr unsigned kUnnamedEngine = 1164;

// The tag in an upper-cased file name that picks the title, in the order tried.
struct TitleTag {
    const char* tag;
    unsigned text;            // 0: the literal below
    const char* literal;
};
constexpr TitleTag kTitleTags[] = {
    {"PXTR", 11112, nullptr}, {"SCC", 11113, nullptr}, {"XIO", 11114, nullptr},
    {"UMOT", 11115, nullptr}, {"ORV", 11117, nullptr}, {"INS", 0, "VORU"},
};
constexpr unsigned kOtherTitle = 11116;

// Why a plug-in that exists would not load, by system error.
struct LoadReason {
    unsigned text;
    std::initializer_list<unsigned> errors;
};
const LoadReason kLoadReasons[] = {
    {8221, {2, 126}}, {8222, {3, 15}}, {8220, {4, 7, 8, 14}}, {8224, {22}}, {8223, {32, 33, 36, 53, 54, 64, 65}},
};

std::string reasonText(unsigned error)
{
    for (const LoadReason& r : kLoadReasons)
        if (std::find(r.errors.begin(), r.errors.end(), error) != r.errors.end())
            return rs(r.text);
    return {};
}

std::string fileNamePart(std::string_view path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace

std::string titleWithPrefix(std::string_view path, std::size_t size)
{
    if (path.empty() || size == 0)
        return {};
    std::string name = fileNamePart(path);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string tag = rs(kOtherTitle);
    for (const TitleTag& t : kTitleTags) {
        if (name.find(t.tag) != std::string::npos) {
            tag = t.literal ? std::string(t.literal) : rs(t.text);
            break;
        }
    }
    std::string title = rs(kTitlePrefix) + tag;
    if (title.size() + 1 > size)
        return {};
    return title;
}

std::string engineTitle(std::string_view path, std::size_t size)
{
    const std::string title = titleWithPrefix(path, size);
    const std::string prefix = rs(kTitlePrefix);
    if (title.size() <= prefix.size() || title.compare(0, prefix.size(), prefix) != 0)
        return {};
    return title.substr(prefix.size());
}

CqzImgEngine::CqzImgEngine(CqzImgServer* owner) : server(owner)
{
    id = plat::Slot<CqzImgEngine>::adopt(this).id();
}

CqzImgEngine::~CqzImgEngine()
{
    release();
    plat::Slot<CqzImgEngine>::fromId(id).release();
}

bool CqzImgEngine::init(int k)
{
    title = path = rs(kUnnamedEngine);
    const EngineEntry entry = readEngineEntry(k, true);
    section = static_cast<std::uint16_t>(entry.section);
    const std::string file = entry.path;
    const std::string where = "in CqzImgEngine::Init";
    if (file.empty()) {
        recordError(server, kErrNoFileName, where);
        return false;
    }
    path = file;
    std::string t = engineTitle(path, 256);
    if (t.empty()) {
        recordError(server, kErrNoFileName, where);
        return false;
    }
    title = std::move(t);

    plat::FileStatus status;
    if (plat::fileStatus(path, &status) != 0) {
        recordError(server, kErrPluginNotLoadable, path);
        return false;
    }
    module = plat::loadModule(path.c_str());
    if (!module) {
        recordError(server, kErrPluginNotLoadable, path + "  (" + reasonText(plat::moduleErrorCode()) + ")");
        return false;
    }
    if (!bind()) {
        ErrorLock lock(server);
        release();
        return false;
    }
    auto start = fn<std::uint32_t (*)(std::uint32_t)>(epInit);
    instance = start(kEngineVersion);
    if (instance == 0) {
        fetchError();
        ErrorLock lock(server);
        release();
        return false;
    }
    valid = 1;
    return true;
}

bool CqzImgEngine::bind()
{
    for (int i = 0; i < kEntryPointCount; ++i)
        entry_[i] = plat::moduleSymbol(module, kEntryPointNames[i]);
    for (EntryPoint e : kRequiredOrder) {
        if (!entry_[e]) {
            recordError(server, kErrEntryPointMissing,
                        "\"" + std::string(kEntryPointNames[e]) + "\" in \"" + path + "\"");
            return false;
        }
    }
    return true;
}

// The engines' releases answer a number, which the manager does not use: it
// calls them through their own type, as a call through another is undefined.
using EngineRelease = std::int32_t (*)(std::uint32_t);

void CqzImgEngine::release()
{
    if (instance != 0) {
        if (auto f = fn<EngineRelease>(epDeInit))
            f(instance);
        instance = 0;
    }
    valid = 0;
    std::fill(std::begin(entry_), std::end(entry_), nullptr);
    if (module) {
        plat::unloadModule(module);
        module = {};
    }
}

void CqzImgEngine::fetchError()
{
    auto f = fn<std::uint32_t (*)(std::uint16_t*)>(epGetError);
    if (!f)
        return;
    std::uint16_t detail = 0;
    const std::uint32_t code = f(&detail);
    recordEngineError(this, code, detail);
}

namespace {

// A failure result of the contract.
template <class R>
bool failed(const R& r) { return r == 0; }
bool failed16(std::uint32_t r) { return (r & 0xFFFFu) == 0; }
bool failedSize(const QzSizeRecord& s) { return s.x == 0 && s.y == 0; }

} // namespace

// One wrapper per entry point: an entry point that is not bound answers 0
// and records nothing; a failure fetches the engine's error.
#define QZ_CALL(ep, Result, Sig, failure, ...)                  \
    auto f = fn<Sig>(ep);                                     \
    if (!f)                                                   \
        return Result{};                                      \
    Result r = f(__VA_ARGS__);                                \
    if (failure(r))                                           \
        fetchError();                                         \
    return r

std::uint32_t CqzImgEngine::getFileType(const char* p)
{
    QZ_CALL(epGetFileType, std::uint32_t, std::uint32_t (*)(std::uint32_t, const char*), failed, instance, p);
}
std::int32_t CqzImgEngine::get(std::int32_t code, std::int32_t index, void* data)
{
    QZ_CALL(epGet, std::int32_t, std::int32_t (*)(std::uint32_t, std::int32_t, std::int32_t, void*), failed,
            instance, code, index, data);
}
std::int32_t CqzImgEngine::capability(std::int32_t code)
{
    QZ_CALL(epCapability, std::int32_t, std::int32_t (*)(std::uint32_t, std::int32_t), failed, instance, code);
}
std::uint32_t CqzImgEngine::initDocument()
{
    QZ_CALL(epInitDocument, std::uint32_t, std::uint32_t (*)(std::uint32_t), failed, instance);
}
void CqzImgEngine::deInitDocument(std::uint32_t doc)
{
    if (auto f = fn<EngineRelease>(epDeInitDocument))
        f(doc);
}
std::int32_t CqzImgEngine::addFileToDocument(std::uint32_t doc, std::uint32_t file)
{
    QZ_CALL(epAddFileToDocument, std::int32_t, std::int32_t (*)(std::uint32_t, std::uint32_t), failed, doc, file);
}
std::uint32_t CqzImgEngine::numberOfPages(std::uint32_t doc)
{
    QZ_CALL(epGetNumberOfPages, std::uint32_t, std::uint32_t (*)(std::uint32_t), failed16, doc);
}
std::uint32_t CqzImgEngine::initPage(std::uint32_t doc, std::uint16_t n)
{
    QZ_CALL(epInitPage, std::uint32_t, std::uint32_t (*)(std::uint32_t, std::uint16_t), failed, doc, n);
}
std::int32_t CqzImgEngine::deInitPage(std::uint32_t page)
{
    QZ_CALL(epDeInitPage, std::int32_t, std::int32_t (*)(std::uint32_t), failed, page);
}
std::int32_t CqzImgEngine::pageMinScale(std::uint32_t page)
{
    QZ_CALL(epGetPageMinScale, std::int32_t, std::int32_t (*)(std::uint32_t), failed, page);
}
std::int32_t CqzImgEngine::pageMaxScale(std::uint32_t page)
{
    QZ_CALL(epGetPageMaxScale, std::int32_t, std::int32_t (*)(std::uint32_t), failed, page);
}
QzSizeRecord CqzImgEngine::pageSize(std::uint32_t page)
{
    QZ_CALL(epGetPageSize, QzSizeRecord, QzSizeRecord (*)(std::uint32_t), failedSize, page);
}
QzSizeRecord CqzImgEngine::pageResolution(std::uint32_t page)
{
    QZ_CALL(epPageResolution, QzSizeRecord, QzSizeRecord (*)(std::uint32_t), failedSize, page);
}
std::int32_t CqzImgEngine::queryNewPalette(std::uint32_t page, QzPaletteRecord* rec)
{
    QZ_CALL(epQueryNewPalette, std::int32_t, std::int32_t (*)(std::uint32_t, QzPaletteRecord*), failed, page, rec);
}
std::int32_t CqzImgEngine::paletteChanged(std::uint32_t page, QzPaletteRecord* rec)
{
    QZ_CALL(epPaletteChanged, std::int32_t, std::int32_t (*)(std::uint32_t, QzPaletteRecord*), failed, page, rec);
}
std::int32_t CqzImgEngine::rectOfPageToBitmap(std::uint32_t page, QzRect* rect, QzSizeRecord size)
{
    QZ_CALL(epRectOfPageToBitmap, std::int32_t, std::int32_t (*)(std::uint32_t, QzRect*, QzSizeRecord), failed,
            page, rect, size);
}
std::int32_t CqzImgEngine::showPage(std::uint32_t page, QzShowRecord* rec)
{
    QZ_CALL(epShowPage, std::int32_t, std::int32_t (*)(std::uint32_t, QzShowRecord*), failed, page, rec);
}
std::uint32_t CqzImgEngine::initFile(const char* p, const char* second)
{
    QZ_CALL(epInitFile, std::uint32_t, std::uint32_t (*)(std::uint32_t, const char*, const char*), failed, instance,
            p, second);
}
void CqzImgEngine::deInitFile(std::uint32_t file)
{
    if (auto f = fn<EngineRelease>(epDeInitFile))
        f(file);
}
std::int32_t CqzImgEngine::reloadFile(std::uint32_t file)
{
    QZ_CALL(epReloadFile, std::int32_t, std::int32_t (*)(std::uint32_t), failed, file);
}
std::uint32_t CqzImgEngine::fileNumberOfPages(std::uint32_t file)
{
    QZ_CALL(epFileNumberOfPages, std::uint32_t, std::uint32_t (*)(std::uint32_t), failed16, file);
}
std::uint32_t CqzImgEngine::typeOfFile(std::uint32_t file)
{
    QZ_CALL(epGetTypeOfFile, std::uint32_t, std::uint32_t (*)(std::uint32_t), failed, file);
}
std::int32_t CqzImgEngine::install(void* data)
{
    QZ_CALL(epInstall, std::int32_t, std::int32_t (*)(void*), failed, data);
}
std::int32_t CqzImgEngine::unInstall(void* data)
{
    QZ_CALL(epUnInstall, std::int32_t, std::int32_t (*)(void*), failed, data);
}
std::int32_t CqzImgEngine::configAll(void* data)
{
    QZ_CALL(epConfigAll, std::int32_t, std::int32_t (*)(std::uint32_t, void*), failed, instance, data);
}
std::int32_t CqzImgEngine::buildThumbNails(std::uint32_t file, const char* text)
{
    QZ_CALL(epBuildThumbNails, std::int32_t, std::int32_t (*)(std::uint32_t, const char*), failed, file, text);
}
std::int32_t CqzImgEngine::regFormCallback(QzFormCallback callback)
{
    QZ_CALL(epRegFormCallback, std::int32_t, std::int32_t (*)(std::uint32_t, QzFormCallback), failed, instance,
            callback);
}
std::int32_t CqzImgEngine::captureConfig(std::uint16_t device, void* data)
{
    QZ_CALL(epCaptureConfig, std::int32_t, std::int32_t (*)(std::uint32_t, std::uint16_t, void*), failed, instance,
            device, data);
}
std::int32_t CqzImgEngine::captureDevice(std::intptr_t value)
{
    QZ_CALL(epCaptureDevice, std::int32_t, std::int32_t (*)(std::uint32_t, std::intptr_t), failed, instance, value);
}
std::int32_t CqzImgEngine::capture(QzCaptureRecord* rec)
{
    QZ_CALL(epCapture, std::int32_t, std::int32_t (*)(std::uint32_t, QzCaptureRecord*), failed, instance, rec);
}
std::uint32_t CqzImgEngine::captureDevicesCount()
{
    QZ_CALL(epCaptureDevicesCount, std::uint32_t, std::uint32_t (*)(std::uint32_t), failed16, instance);
}
std::int32_t CqzImgEngine::captureDeviceTitle(std::uint16_t device, QzTextRecord* rec)
{
    QZ_CALL(epCaptureDeviceTitle, std::int32_t, std::int32_t (*)(std::uint32_t, std::uint16_t, QzTextRecord*),
            failed, instance, device, rec);
}
std::int32_t CqzImgEngine::printConfig(std::intptr_t value)
{
    QZ_CALL(epPrintConfig, std::int32_t, std::int32_t (*)(std::uint32_t, std::intptr_t), failed, instance, value);
}
std::int32_t CqzImgEngine::printDevice(std::intptr_t value)
{
    QZ_CALL(epPrintDevice, std::int32_t, std::int32_t (*)(std::uint32_t, std::intptr_t), failed, instance, value);
}

#undef QZ_CALL

} // namespace qzimg
