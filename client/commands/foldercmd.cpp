// client/commands/foldercmd.cpp — the folder commands. The work on library
// folders belongs to the folder selection library QanClFr, loaded by name
// (after QanCfgUt, which it needs) for each operation and freed afterwards;
// every operation starts from the folder selected in the desktop's tree.
// Assigning without a dialog sends command 20 to the library in batches.

#include "client/commands/foldercmd.h"

#include "interfaces/clfrexports.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "platform/module.h"

using namespace clcmd;

namespace {

constexpr const char* kConfigUtilities = "QanCfgUt.dll";
constexpr const char* kFolderLibrary = "QanClFr.dll";
constexpr UINT kLoadFailedText = 2100;
constexpr UINT kMissingFunctionText = 2101;
constexpr UINT kAssignStatusText = 2300;   // 2300, 2301, 2302
constexpr DWORD kModuleNotFound = 126;
constexpr DWORD kProcedureNotFound = 127;
constexpr DWORD kDefaultBatch = 10;
constexpr std::size_t kFolderIdSize = 488;

HRESULT shownCode(DWORD error) noexcept
{
    const auto code = static_cast<HRESULT>(error);
    return code <= 0 ? code : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// QanCfgUt, then QanClFr, for one operation; a failure is shown and its
// Windows error kept.
class FolderLibrary {
public:
    explicit FolderLibrary(HWND window) : window_(window)
    {
        const plat::ModuleHandle self = plat::moduleOfAddress(reinterpret_cast<const void*>(&trace));
        utilities_ = load(kConfigUtilities, self);
        if (utilities_)
            folders_ = load(kFolderLibrary, self);
    }
    ~FolderLibrary()
    {
        if (folders_)
            plat::unloadModule(folders_);
        if (utilities_)
            plat::unloadModule(utilities_);
    }
    FolderLibrary(const FolderLibrary&) = delete;
    FolderLibrary& operator=(const FolderLibrary&) = delete;

    DWORD error() const noexcept { return error_; }
    template <class Fn>
    Fn bind(plat::ExportName<Fn> function)
    {
        if (!folders_)
            return nullptr;
        const char* name = function.name;
        const Fn fn = plat::moduleFunction(folders_, function);
        if (!fn) {
            error_ = plat::moduleErrorCode() ? plat::moduleErrorCode() : kProcedureNotFound;
            vyxdmmsg_dialogsDisplayError(window_, resources(), shownCode(error_), 0, kMissingFunctionText, name,
                                         kFolderLibrary);
        }
        return fn;
    }

private:
    plat::ModuleHandle load(const char* name, plat::ModuleHandle self)
    {
        const plat::ModuleHandle module = vyxutil_fileLoadDLL(name, self);
        if (!module) {
            error_ = plat::moduleErrorCode() ? plat::moduleErrorCode() : kModuleNotFound;
            vyxdmmsg_dialogsDisplayError(window_, resources(), shownCode(error_), 0, kLoadFailedText, name);
        }
        return module;
    }

    HWND window_;
    plat::ModuleHandle utilities_;
    plat::ModuleHandle folders_;
    DWORD error_ = 0;
};

// The folder selected in the desktop's tree, as a link of the library's type
// (empty when the desktop has none).
struct SelectedFolder {
    ObjectRecord link;
    explicit SelectedFolder(ClientLib* lib) : link(libraryType(lib), vyxDmObjTypeFolderLink)
    {
        if (link && vyxdsktpcmd_folderGetSelectedFolderLink(link.get(), nullptr) != S_OK)
            vyxdmobj_ObjectInitialize(link.get(), libraryType(lib), vyxDmObjTypeFolderLink, nullptr);
    }
    FolderLink* path() const noexcept { return reinterpret_cast<FolderLink*>(link.get()); }
};

} // namespace

HRESULT vyxfoldercmd_cmdFolderAdmin(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxfoldercmd_cmdFolderAdmin");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    FolderLibrary folders(window);
    const auto admin = folders.bind(QAN_EXPORT_NAME(vyxFolderAdminCmd));
    if (!admin)
        return static_cast<HRESULT>(folders.error());
    SelectedFolder selected(lib);
    utlVyxList libraries{};
    vyxdsktpcmd_libraryGetList(&libraries, 2, nullptr);
    const LONG result = admin(&libraries, 0, selected.path(), window);
    vyxdmobj_ClientLibListFree(&libraries);
    return result;
}

HRESULT vyxfoldercmd_folderAssignDialog(utlVyxList* docIds, DmCmd* /*cmd*/, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxfoldercmd_folderAssignDialog");
    const HWND window = ownerOr(parent);
    FolderLibrary folders(window);
    const auto assign = folders.bind(QAN_EXPORT_NAME(vyxFolderAssignCmd));
    if (!assign)
        return static_cast<HRESULT>(folders.error());
    SelectedFolder selected(lib);
    return assign(docIds, lib, 0, selected.path(), -1, 5, window);
}

HRESULT vyxfoldercmd_folderAssignBatch(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxfoldercmd_folderAssignBatch");
    if (wordAt(cmd, kCmdDocsPerBatch) == 0)
        setWordAt(cmd, kCmdDocsPerBatch, kDefaultBatch);
    return vyxutilcmd_multidocProcessDocumentCmd(docIds, cmd, parent, lib, kAssignStatusText, 1, nullptr, nullptr,
                                                 nullptr);
}

HRESULT vyxfoldercmd_cmdFolderAssign(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxfoldercmd_cmdFolderAssign");
    if (!lib || !cmd || !docIds || docIds->dwNumInList == 0)
        return E_FAIL;
    if (isInteractive(cmd)) {
        // The dialog files the documents in a folder, or takes them out of
        // one, at each Assign and Remove: the list shown may be of a folder
        // they have joined or left, so it is read again once the dialog has
        // closed, where it went on showing a document moved elsewhere.
        if (vyxfoldercmd_folderAssignDialog(docIds, cmd, parent, lib) == 1)
            vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr);
    } else
        vyxfoldercmd_folderAssignBatch(docIds, cmd, parent, lib);
    return S_OK;
}

HRESULT vyxfoldercmd_cmdCabinetBinderSelect(void* folderId, LONG /*unused*/, LONG firstOption, LONG secondOption,
                                            LONG mode, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxfoldercmd_cmdCabinetBinderSelect");
    if (!folderId || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    FolderLibrary folders(window);
    const auto select = folders.bind(QAN_EXPORT_NAME(vyxFolderCabinetBinderSelectCmd));
    if (!select)
        return static_cast<HRESULT>(folders.error());
    SelectedFolder selected(lib);
    const LONG result = select(selected.path(), lib, firstOption, secondOption, mode, window);
    const auto* link = reinterpret_cast<const FolderLink*>(selected.link.get());
    if (link && link->lNodeCount > 0 && link->lNodeCount <= kFolderLinkMaxNodes)
        std::memcpy(folderId, &link->aNodes[link->lNodeCount - 1], kFolderIdSize);
    return result;
}
