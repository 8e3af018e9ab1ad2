// server/commands/documents/docstore.cpp — what the add and the check-in
// share: owned command records, the document command round trip through the
// driver, paths of a document command and the class of a profile.

#include "server/commands/documents/checkin.h"

#include "server/commands/utilities/cduts.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"

#include <cstring>

namespace cdtws {

OwnedCmd::OwnedCmd(LONG libType, LONG cmdId)
{
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeDmCmd, nullptr)) && object_)
        get()->cmdId = cmdId;
}

OwnedCmd::~OwnedCmd()
{
    if (!object_)
        return;
    // Every slot is lent: the blocks belong to the records they came from.
    DmCmd* cmd = get();
    cmd->pCpDoc = {};
    cmd->pBlock = {};
    cmd->pExternalFiles = {};
    cmd->pProfile = {};
    cmd->pSecurity = {};
    cmd->pFolderActions = {};
    cmd->pVyxSearch = {};
    cmd->pResults = {};
    cmd->pDocIds = {};
    std::memset(reinterpret_cast<BYTE*>(cmd) + kDmCmdTransferSlot, 0, sizeof(std::uint32_t));
    vyxdmobj_ObjectAllocFree(&object_);
}

void OwnedCmd::copyLending(const DmCmd* other)
{
    if (object_ && other)
        std::memcpy(object_, other, sizeof(DmCmd));
}

WorkingFolder::WorkingFolder() : hr(vyxcduts_createServerTempDir(path, sizeof path, ownModule())) {}

WorkingFolder::~WorkingFolder()
{
    if (SUCCEEDED(hr) && path[0])
        vyxutil_fileDeleteDirAndAllFiles(path);
}

std::string fileNamePart(const char* path)
{
    const std::string text = path ? path : "";
    const std::size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

void setDocCmdPaths(DocCmd* doc, const char* path)
{
    const std::string full = path ? path : "";
    const std::string name = fileNamePart(full.c_str());
    const std::string folder = full.substr(0, full.size() - name.size());
    vyxutil_utlSafeStrcpy(doc->achWorkingFolder, sizeof doc->achWorkingFolder, folder.c_str());
    vyxutil_utlSafeStrcpy(doc->achFileName, sizeof doc->achFileName, name.c_str());
    vyxutil_utlSafeStrcpy(doc->achFullFileSpec, sizeof doc->achFullFileSpec, full.c_str());
}

HRESULT gatherChildren(plat::Slot<DmObj> set, const DocId& parent, LONG word4, DWORD relationMask, DWORD word300,
                       VARIANT* extra, IVyxDmsLibrary* driver)
{
    constexpr LONG kCmdDocumentData = 216;
    OwnedCmd gather(libraryType(driver), kCmdDocumentData);
    void* filter = nullptr;
    if (!gather || !set || FAILED(vyxutil_utlMemAlloc(&filter, 1, 1, kCmdBlockSize)))
        return E_OUTOFMEMORY;
    auto* bytes = static_cast<BYTE*>(filter);
    field<LONG>(bytes, 4) = word4;
    field<DWORD>(bytes, 288) = relationMask;
    field<LONG>(bytes, 292) = 1;
    field<DWORD>(bytes, 296) = 0x1;
    field<DWORD>(bytes, 300) = word300;
    field<LONG>(gather.get(), kDmCmdSubCommand) = 1;   // mode 1: read
    field<DWORD>(gather.get(), kDmCmdModeFlags) = 1;   // data flag bit 0: compound children
    std::memcpy(&currentDocId(gather.get()), &parent, sizeof(DocId));
    gather.lendCpDoc(set);
    auto lentFilter = plat::Slot<BYTE>::adopt(bytes);
    gather->pBlock = lentFilter;
    const HRESULT hr = vyxcdtws_documentData(gather.get(), extra, driver);
    lentFilter.release();
    vyxutil_utlMemFree(&filter);
    return hr;
}

std::string profileClass(DmObj* profile, IVyxDmsLibrary* driver)
{
    if (!profile)
        return {};
    DmObj* library = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&library, libraryType(driver), vyxDmObjTypeLibCfg, nullptr)))
        return {};
    std::string value;
    if (SUCCEEDED(vyxcduts_cfgRead(library, driver, 1))) {
        const auto* cfg = reinterpret_cast<const LibCfg*>(library);
        char property[sizeof cfg->properties.achClass] = {};
        vyxutil_utlSafeStrcpy(property, sizeof property, cfg->properties.achClass);
        if (property[0]) {
            char text[kClassSize] = {};
            if (SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(text, sizeof text, property, profile)))
                value = text;
        }
    }
    vyxdmobj_ObjectAllocFree(&library);
    return value;
}

HRESULT readClassCfg(DmObj* cfg, const char* className, IVyxDmsLibrary* driver)
{
    if (!cfg || !className || !className[0])
        return E_FAIL;
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, className);
    return vyxcduts_cfgRead(cfg, driver, 1);
}

} // namespace cdtws
