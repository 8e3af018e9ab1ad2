// server/commands/documents/downloads.cpp — files the client asks for that are
// not documents: the files of a plug-in configuration and the module files
// of the installed product (command 229), and files of the server's support
// folder (command 234). The client names the files it wants in the command's
// compound-document set, one child node per file; the files found are copied
// into a download transfer that goes back in the command's transfer slot.

#include "server/commands/documents/cdxml.h"
#include "server/commands/documents/checkin.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/util/file.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/module.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

using namespace cdtws;

namespace {


// Command 229: operation, product id, the client's product version and the
// plug-in configuration name.
constexpr std::size_t kDownloadArgs = 3828;
constexpr std::size_t kDownloadArgOperation = kDownloadArgs + 0;
constexpr std::size_t kDownloadArgProductId = kDownloadArgs + 4;
constexpr std::size_t kDownloadArgMajor = kDownloadArgs + 8;
constexpr std::size_t kDownloadArgMinor = kDownloadArgs + 12;
constexpr std::size_t kDownloadArgBuild = kDownloadArgs + 16;
constexpr std::size_t kDownloadArgPluginName = kDownloadArgs + 20;

constexpr LONG kPluginFiles = 1;
constexpr LONG kProductFiles = 2;
constexpr LONG kNothing = 3;

constexpr HRESULT kProductVersionDiffers = plat::hresult(0x80044814);

// The names the client asks for, in order; false without a list.
bool requestedNames(DmCmd* cmd, std::vector<std::string>* names)
{
    const auto* set = reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get());
    if (!set)
        return false;
    const DWORD count = vyxutil_utlVyxListHeldCount(&set->children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&set->children, i, sizeof(CpDoc)));
        names->push_back(text(reinterpret_cast<const char*>(node) + kCpDocFileName, kPathSize));
    }
    return true;
}

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A download transfer of the command; files are copied into its folder and
// added, and it is handed back in the command's transfer slot.
class Download {
public:
    explicit Download(IVyxDmsLibrary* driver) : driver_(driver)
    {
        hr_ = vyxcdtws_transferCreateServerDownload(&transfer_, folder_, sizeof folder_, driver);
    }
    ~Download()
    {
        if (transfer_)
            transfer_->Release();
    }
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    HRESULT status() const { return hr_; }

    // Copies the file into the transfer's folder under the name and adds the
    // copy; a file that cannot be copied or added is left out.
    void add(const std::string& source, const std::string& name)
    {
        const std::string copy = (std::filesystem::path(folder_) / name).string();
        if (FAILED(vyxutil_fileCopyFile(copy.c_str(), source.c_str())) ||
            FAILED(vyxcdtws_transferAddFile(transfer_, copy.c_str(), driver_)))
            CDTWS_ERROR("A requested file is left out of the download");
    }
    HRESULT handBack(DmCmd* cmd) { return vyxcdtws_transferHandBack(cmd, transfer_); }

private:
    IVyxDmsLibrary* driver_;
    IVyxDmsTransferMulti* transfer_ = nullptr;
    char folder_[kPathSize] = {};
    HRESULT hr_ = E_FAIL;
};

// A file name of its own: no folder, no drive, no parent-folder step.
bool isBareFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The server's support folder: "daveruva/support/" of the data home.
std::string supportFolder()
{
    char folder[kPathSize] = {};
    std::string home = plat::dataHome();
    if (!home.empty() && home.back() != '/')
        home += '/';
    std::snprintf(folder, sizeof folder, "%s%s%s", home.c_str(), "daveruva/", "support/");
    return folder;
}

HRESULT supportFiles(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    std::vector<std::string> names;
    if (!requestedNames(cmd, &names))
        return E_FAIL;
    Download download(driver);
    if (FAILED(download.status()))
        return download.status();
    const std::string folder = supportFolder();
    for (const std::string& name : names) {
        // Only files of the support folder itself are served.
        if (!isBareFileName(name)) {
            CDTWS_ERROR("A requested support file name is not a bare file name");
            continue;
        }
        const std::string path = folder + name;
        if (vyxutil_fileDoesFileExist(path.c_str()) == 1)
            download.add(path, name);
    }
    return download.handBack(cmd);
}

HRESULT pluginFiles(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    DmObj* object = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypePluginCfg, nullptr);
    if (FAILED(hr))
        return hr;
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName,
                          text(&field<char>(cmd, kDownloadArgPluginName), kNameSize).c_str());
    hr = vyxcduts_cfgRead(object, driver, 1);
    if (FAILED(hr)) {
        failureOf(cmd) = hr;
    } else {
        std::vector<std::string> names;
        auto* plugin = reinterpret_cast<PluginCfg*>(object);
        const DWORD count = vyxutil_utlVyxListHeldCount(&plugin->files, sizeof(PluginFileEntry));
        if (!requestedNames(cmd, &names) || count == 0) {
            hr = E_FAIL;
        } else {
            Download download(driver);
            hr = download.status();
            for (std::size_t n = 0; SUCCEEDED(hr) && n < names.size(); ++n) {
                for (DWORD i = 0; i < count; ++i) {
                    const auto* file =
                        static_cast<const PluginFileEntry*>(vyxutil_utlVyxListItem(&plugin->files, i, sizeof(PluginFileEntry)));
                    if (!sameName(names[n], text(file->achText1, sizeof file->achText1)))
                        continue;
                    char path[kPathSize] = {};
                    vyxdmplg_buildPluginFilePath(path, file, 1);
                    if (vyxutil_fileDoesFileExist(path) == 1)
                        download.add(path, fileNamePart(path));
                }
            }
            if (SUCCEEDED(hr))
                hr = download.handBack(cmd);
        }
    }
    vyxdmobj_ObjectFree(object);
    vyxdmobj_ObjectAllocFree(&object);
    return hr;
}

HRESULT productFiles(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    std::vector<std::string> names;
    if (!requestedNames(cmd, &names))
        return E_FAIL;
    DWORD major = 0, minor = 0, build = 0;
    vyxdmplg_productGetQuorlInstallRootAndVersion(nullptr, &major, &minor, &build);
    if (major != field<DWORD>(cmd, kDownloadArgMajor) || minor != field<DWORD>(cmd, kDownloadArgMinor) ||
        build != field<DWORD>(cmd, kDownloadArgBuild))
        return kProductVersionDiffers;

    Download download(driver);
    if (FAILED(download.status()))
        return download.status();
    DmObj* product = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&product, libraryType(driver), vyxDmObjTypeCpDocLink, nullptr);
    if (SUCCEEDED(hr))
        hr = vyxdmplg_productGetFileList(product, nullptr, 1, field<LONG>(cmd, kDownloadArgProductId));
    if (SUCCEEDED(hr)) {
        const utlVyxList& modules = reinterpret_cast<CpDoc*>(product)->children;
        const DWORD count = vyxutil_utlVyxListHeldCount(&modules, sizeof(CpDoc));
        for (const std::string& name : names) {
            for (DWORD i = 0; i < count; ++i) {
                const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&modules, i, sizeof(CpDoc)));
                if (!sameName(name, text(node->child.achFileName, sizeof node->child.achFileName)))
                    continue;
                // The first module of the name decides; a later one of the
                // same name is not considered.
                const std::string path = text(reinterpret_cast<const char*>(node) + kCpDocLocalPath, kPathSize);
                DWORD fileMajor = 0, fileMinor = 0, fileBuild = 0;
                if (vyxutil_fileDoesFileExist(path.c_str()) == 1 &&
                    SUCCEEDED(vyxutil_fileGetVersions(&fileMajor, &fileMinor, &fileBuild, nullptr, path.c_str())) &&
                    fileMajor == major && fileMinor == minor && fileBuild == build)
                    download.add(path, fileNamePart(path.c_str()));
                break;
            }
        }
        hr = download.handBack(cmd);
    }
    if (product)
        vyxdmobj_ObjectFree(product);
    vyxdmobj_ObjectAllocFree(&product);
    return hr;
}

} // namespace

HRESULT vyxcdtws_pluginCfgDownload(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_pluginCfgDownload", cmd, [&] { return pluginFiles(cmd, driver); });
}

HRESULT vyxcdtws_pluginProductDownload(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_pluginProductDownload", cmd, [&] { return productFiles(cmd, driver); });
}

HRESULT vyxcdtws_pluginCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_pluginCmd", cmd, [&] {
        switch (field<LONG>(cmd, kDownloadArgOperation)) {
        case kPluginFiles:
            return vyxcdtws_pluginCfgDownload(cmd, extra, driver);
        case kProductFiles:
            return vyxcdtws_pluginProductDownload(cmd, extra, driver);
        case kNothing:
            return S_OK;
        default:
            return E_FAIL;
        }
    });
}

HRESULT vyxcdtws_getSupportFilesCmd(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_getSupportFilesCmd", cmd, [&] { return supportFiles(cmd, driver); });
}
