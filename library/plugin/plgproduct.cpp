// library/plugin/plgproduct.cpp — the module files of a product: the files a
// product id stands for, as the compound-document node that the plug-in
// download command fetches them with.

#include "library/plugin/plginternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/filepath.h"
#include "core/util/filelist.h"
#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "platform/file.h"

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
constexpr DWORD kNodeCheckedBit = 1u << 1;
constexpr LONG kNodeOperationDownload = 2;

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

std::vector<std::string> productFiles(LONG productId, LONG cfgFiles)
{
    std::vector<std::string> files;
    if (productId == kProductLanguage) {
        utlVyxList names{};
        if (SUCCEEDED(vyxutil_utilGetLanguageDllNames(&names)))
            for (DWORD i = 0; i < names.dwNumInList; ++i)
                if (const char* name = vyxutil_fileFileNameListEntry(&names, i))
                    files.emplace_back(name);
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

} // namespace

namespace qanplg {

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
        for (const std::string& file : productFiles(productId, cfgFiles)) {
            auto node = std::make_unique<CpDoc>();   // value-initialised: all zero
            node->hdr.objType = vyxDmObjTypeCpDocLink;
            node->hdr.libType = root->hdr.libType;
            char* path = reinterpret_cast<char*>(node->processText + kPathOffset);
            char* name = reinterpret_cast<char*>(node->processText + kNameOffset);
            std::snprintf(path, kTextSize, "%s%s", folder, file.c_str());
            std::snprintf(name, kTextSize, "%s", file.c_str());
            char parsedName[kTextSize] = {}, parsedFolder[kTextSize] = {};
            vyxutil_utlParseFileName(parsedName, parsedFolder, path);
            std::snprintf(node->child.achFileName, sizeof node->child.achFileName, "%s", parsedName);
            std::snprintf(node->achFolder13, sizeof node->achFolder13, "%s", parsedFolder);
            node->dwFlags &= ~kNodeCheckedBit;
            node->lOperation = kNodeOperationDownload;
            if (const HRESULT hr = vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<DmObj*>(node.get()));
                FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}
