// library/plugin/plgproduct.cpp — the module files of a product: the files a
// product id stands for, as the compound-document node that the plug-in
// download command fetches them with.

#include "library/plugin/plginternal.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/filepath.h"
#include "core/util/filelist.h"
#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"
#include "platform/module.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPathOffset = 0;      // in the node's process text: the full local path
constexpr std::size_t kNameOffset = 261;    // and the file name
constexpr std::size_t kTextSize = 261;

// The product ids with files, and the flag that decides for some of them.
enum class Needs { kAlways, kCfgFiles };
struct ProductFiles {
    LONG id;
    Needs needs;
    std::initializer_list<const char*> files;
};

const ProductFiles kProducts[] = {
    {8, Needs::kCfgFiles, {"QanCnfg.dll", "QanCfgUt.dll", "QanCfgPc.dll"}},
    {9, Needs::kCfgFiles, {"QanCnfg.dll", "QanCfgUt.dll", "QanCfgPc.dll"}},
    {10, Needs::kAlways,
     {"QanLoader.Exe", "QANDUTL.DLL", "QanCfgUt.dll", "QANCADF.DLL", "QANEXTR.EXE", "dibapi.dll", "drv_acis.dll",
      "edat.dll", "vyxcadex.dll", "ole2wmf.dll", "outtext.dll", "pancore.dll", "panio.dll", "panlib.dll",
      "pfvc_dg8.dll", "pfvc_vis.dll"}},
    {11, Needs::kAlways, {"QanAcRen.arx", "QanAcRen4.arx", "QanAcRen.Ini"}},
    {30, Needs::kAlways,
     {"QanCnfg.dll", "QanCfgLb.dll", "QanCfgTw.dll", "QanCfgUt.dll", "QanCfgPr.dll", "QanCfgRn.dll", "QanCfgPc.dll",
      "QanWFMap.dll"}},
    {31, Needs::kAlways, {"QanCfgUt.dll", "QanWFMap.dll"}},
};
constexpr LONG kProductLanguage = 32;

// The file a language library in use is loaded from (a string table where
// it has no code); its own name when it cannot be loaded.
std::string languageFileName(const char* name)
{
    const plat::ModuleHandle module = plat::loadModule(name);
    if (!module)
        return name;
    const std::string path = plat::moduleFileName(module);
    plat::unloadModule(module);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> productFiles(LONG productId, LONG cfgFiles)
{
    std::vector<std::string> files;
    if (productId == kProductLanguage) {
        utlVyxList names{};
        if (SUCCEEDED(vyxutil_utilGetLanguageDllNames(&names)))
            for (DWORD i = 0; i < names.dwNumInList; ++i)
                if (const char* name = vyxutil_fileFileNameListEntry(&names, i))
                    files.push_back(languageFileName(name));
        vyxutil_fileFileNameListFree(&names);
        return files;
    }
    for (const ProductFiles& product : kProducts)
        if (product.id == productId && (product.needs == Needs::kAlways || cfgFiles == 1))
            files.assign(product.files.begin(), product.files.end());
    return files;
}

// Files of the outside CAD viewing and extraction kits: never checked again
// once present.
constexpr const char* kKitFiles[] = {
    "dibapi.dll", "drv_acis.dll", "edat.dll",     "vyxcadex.dll", "ole2wmf.dll",  "outtext.dll",  "pafsutil.dll",
    "pancore.dll", "panio.dll",   "panlib.dll",   "pfvc_d13.dll", "pfvc_dg8.dll", "pfvc_dwg.dll", "pfvc_vis.dll",
};

bool isKitFile(const char* name)
{
    for (const char* kit : kKitFiles)
        if (strcasecmp(kit, name) == 0)
            return true;
    return false;
}

const char* localPath(const CpDoc& node) { return reinterpret_cast<const char*>(node.processText + kPathOffset); }
const char* fileName(const CpDoc& node) { return reinterpret_cast<const char*>(node.processText + kNameOffset); }

bool exists(const char* path) { return plat::fileAttributes(path) != plat::kInvalidAttributes; }

// True when the file's version record reads as the version.
bool hasVersion(const char* path, const qanplg::ModuleVersion& version)
{
    DWORD major = 0, minor = 0, build = 0;
    return SUCCEEDED(vyxutil_fileGetVersions(&major, &minor, &build, nullptr, path)) && major == version.major &&
           minor == version.minor && build == version.build;
}

void putLong(DmCmd* cmd, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(cmd) + offset, &value, sizeof value);
}

// Places of the plug-in download command (229).
constexpr std::size_t kDmCmdProductId = 3832;        // LONG of a product, or the configuration's name
constexpr std::size_t kDmCmdProductVersion = 3836;   // 3 LONGs: the object library's version
constexpr std::size_t kProductIdTextSize = 65;
constexpr LONG kPluginDownloadCmd = 229;
constexpr LONG kCopyCmd = 13;
constexpr LONG kCompressThresholdK = 10;

// Runs the plug-in download command for the nodes of the root, filled by
// fill, through the library command runner; the status window is closed
// afterwards. The nodes stay the caller's.
template <class Fill>
HRESULT runDownload(CpDoc* root, ClientLib* lib, plat::HWND parent, LONG ui, Fill&& fill)
{
    DmObj* obj = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&obj, lib->session.hdr.libType, vyxDmObjTypeDmCmd, nullptr);
    if (FAILED(hr))
        return hr;
    auto* cmd = reinterpret_cast<DmCmd*>(obj);
    cmd->cmdId = kPluginDownloadCmd;
    putLong(cmd, kDmCmdCpDocCmdId, kCopyCmd);
    putLong(cmd, kDmCmdPromptChildren, 0);   // every file has its folder: nobody is asked
    putLong(cmd, kDmCmdCompound, 1);         // the files go to the folders of their nodes
    putLong(cmd, kDmCmdAutoCompress, 1);
    putLong(cmd, kDmCmdCompressK, kCompressThresholdK);
    fill(cmd);
    // The root is lent to the command for the call.
    cmd->pCpDoc = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(root));
    hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, ui, parent, lib);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    cmd->pCpDoc.release();
    vyxdmobj_ObjectAllocFree(&obj);
    return hr;
}

// Shows a product's error as a command error of the library.
void showProductError(HRESULT code, plat::HWND parent, ClientLib* lib)
{
    BYTE block[kCmdErrorDescSize] = {};
    std::memcpy(block + sizeof(LONG), &code, sizeof code);   // source 0, then the code
    vyxlbcmd_cmdProcessDocumentCmdDisplayError(block, parent, lib);
}

// Starts the first file of the product, once it passed the checks of a
// download (it is there, in the install folder, at the object library's
// version); it is not waited for.
HRESULT startFirstProductFile(LONG productId, LONG cfgFiles, const qanplg::ModuleVersion& version)
{
    const std::vector<std::string> files = productFiles(productId, cfgFiles);
    if (files.empty())
        return S_OK;
    char folder[kTextSize] = {};
    vyxdmplg_productGetQuorlInstallRootAndVersion(folder, nullptr, nullptr, nullptr);
    const std::string path = folder + files.front();
    if (!exists(path.c_str()))
        return productId == kProductLanguage ? qanplg::kLanguageFileMissing : qanplg::kProductFileMissing;
    if (!hasVersion(path.c_str(), version)) {
        PLG_ERROR("the product's program is not of the installed version");
        return productId == kProductLanguage ? qanplg::kLanguageFileWrongVersion : qanplg::kProductFileWrongVersion;
    }
    plat::tracef(qanplg::trace(), plat::kTraceEntry, "Executing--%s", path.c_str());
    return qanplg::startDetached({path});
}

thread_local bool tProductInProgress = false;

} // namespace

namespace qanplg {

HRESULT runPluginDownload(CpDoc* root, const char* cfgName, ClientLib* lib, plat::HWND parent)
{
    return runDownload(root, lib, parent, 1, [&](DmCmd* cmd) {
        putLong(cmd, kDmCmdSubCommand, 1);
        char* productId = reinterpret_cast<char*>(cmd) + kDmCmdProductId;
        std::snprintf(productId, kProductIdTextSize, "%s", cfgName ? cfgName : "");
    });
}

HRESULT dropCurrentProductFiles(CpDoc* product, const ModuleVersion& version)
{
    for (DWORD i = product->children.dwNumInList; i-- > 0;) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&product->children, i, sizeof(CpDoc)));
        if (node == nullptr || !exists(localPath(*node)))
            continue;
        DWORD major = 0, minor = 0, build = 0;
        const bool unreadable = FAILED(vyxutil_fileGetVersions(&major, &minor, &build, nullptr, localPath(*node)));
        if (isKitFile(fileName(*node)) || unreadable || hasVersion(localPath(*node), version))
            if (const HRESULT hr = vyxdmobj_CpDocListDeleteObject(&product->children, i); FAILED(hr))
                return hr;
    }
    return S_OK;
}

HRESULT checkDownloadedProductFiles(const CpDoc* product, LONG productId, const ModuleVersion& version)
{
    const bool language = productId == 32;
    for (DWORD i = 0; i < product->children.dwNumInList; ++i) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&product->children, i, sizeof(CpDoc)));
        if (node == nullptr)
            break;
        if (!exists(localPath(*node)))
            return language ? kLanguageFileMissing : kProductFileMissing;
        // A file in use is checked all the same: its version record is read
        // without taking it.
        if (!hasVersion(localPath(*node), version))
            return language ? kLanguageFileWrongVersion : kProductFileWrongVersion;
    }
    return S_OK;
}

} // namespace qanplg

HRESULT vyxdmplg_productGetFileList(DmObj* product, void*, LONG cfgFiles, LONG productId)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (product == nullptr || product->hdr.objType != vyxDmObjTypeCpDocLink)
            return E_FAIL;
        auto* root = reinterpret_cast<CpDoc*>(product);
        char folder[kTextSize] = {};
        vyxdmplg_productGetQuorlInstallRootAndVersion(folder, nullptr, nullptr, nullptr);
        for (const std::string& file : productFiles(productId, cfgFiles))
            if (const HRESULT hr = vyxdmobj_CpDocAddDownloadNode(root, (folder + file).c_str()); FAILED(hr))
                return hr;
        return S_OK;
    });
}

HRESULT vyxdmplg_processPluginProduct(LONG productId, ClientLib* lib, LONG commandFiles, LONG cfgFiles, LONG execute,
                                      LONG, LONG showErrors, plat::HWND parent)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (lib == nullptr)
            return E_FAIL;
        // The download may activate the library, whose login brings the
        // language files up to date in turn: a call within a call on the
        // same thread has nothing to add.
        if (tProductInProgress)
            return S_OK;
        tProductInProgress = true;
        struct Done {
            ~Done() { tProductInProgress = false; }
        } done;
        HCURSOR saved{};
        vyxutil_utlSetWaitCursor(1, parent, &saved);
        qanplg::ModuleVersion version;
        vyxdmplg_productGetQuorlInstallRootAndVersion(nullptr, &version.major, &version.minor, &version.build);
        DmObj* productObj = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&productObj, lib->session.hdr.libType, vyxDmObjTypeCpDocLink,
                                                    nullptr);
        auto* product = reinterpret_cast<CpDoc*>(productObj);
        if (SUCCEEDED(hr) && (commandFiles == 1 || cfgFiles == 1)) {
            hr = vyxdmplg_productGetFileList(productObj, nullptr, cfgFiles, productId);
            if (FAILED(hr))
                PLG_ERROR("vyxdmplg_productGetFileList failed");
            if (SUCCEEDED(hr))
                hr = qanplg::dropCurrentProductFiles(product, version);
            if (SUCCEEDED(hr) && product->children.dwNumInList > 0) {
                hr = runDownload(product, lib, parent, 0, [&](DmCmd* cmd) {
                    putLong(cmd, kDmCmdSubCommand, 2);
                    putLong(cmd, kDmCmdProductId, productId);
                    putLong(cmd, kDmCmdProductVersion, static_cast<LONG>(version.major));
                    putLong(cmd, kDmCmdProductVersion + 4, static_cast<LONG>(version.minor));
                    putLong(cmd, kDmCmdProductVersion + 8, static_cast<LONG>(version.build));
                });
                // What the download left is checked, whatever the command answered.
                plat::tracef(qanplg::trace(), plat::kTraceEntry, "check to ensure download was okay");
                const HRESULT checked = qanplg::checkDownloadedProductFiles(product, productId, version);
                if (FAILED(checked)) {
                    PLG_ERROR("something went wrong");
                    if (showErrors == 1)
                        showProductError(checked, parent, lib);
                    hr = checked;
                }
            }
        }
        if (SUCCEEDED(hr) && execute == 1)
            hr = startFirstProductFile(productId, cfgFiles, version);
        vyxdmobj_ObjectAllocFree(&productObj);
        vyxutil_utlSetWaitCursor(0, parent, &saved);
        return hr;
    });
}
