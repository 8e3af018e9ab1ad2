// library/lbcmd/lbcmd.cpp — document commands through a library driver: the
// files of the command are uploaded before the call and the returned files
// downloaded after it, compound-document children into their own folders.

#include "library/lbcmd/vyxlbcmd.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/dmobj.h"
#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/cperm.h"
#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/filelist.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "core/util/vyxlist.h"
#include "core/util/vyxutil.h"
#include "library/libmg.h"
#include "library/libmgtrace.h"
#include "platform/comref.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "platform/winuser.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxplaincmd.h"
#include "interfaces/vyxtransfer.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

QanTraceLog& trace() noexcept
{
    // Kept in the module itself: the server command libraries load and unload
    // this module with every command, and a heap copy would be lost each time.
    static QanTraceLog log("QanLbCmd");
    static_assert(std::is_trivially_destructible_v<QanTraceLog>);
    return log;
}

#define LBCMD_ERROR(text) QAN_TRACE_ERROR(trace(), (text))

using libmg::guarded;

constexpr std::size_t kPathSize = 261;
constexpr UINT kMsgOverwrite = 10240;
constexpr UINT kMsgUploading = 10241;
constexpr UINT kMsgDownloading = 10242;
constexpr UINT kMsgDownloadingToOwnFolders = 10243;
constexpr UINT kMsgDownloadingFile = 10244;
constexpr UINT kMsgReadingDocumentData = 1324;
constexpr UINT kMsgWritingDocumentData = 1325;
constexpr UINT kMsgPickDownloadFolder = 10245;
constexpr UINT kMsgPickFileFolder = 10246;
constexpr UINT kMsgCheckedOutCopy = 10248;
constexpr UINT kMsgCaption = 2049;
// A download refused before anything was fetched.
constexpr HRESULT kNotDownloaded = plat::hresult(0x8000FFFD);
// The configuration commands that only read: a read and an existence check.
constexpr LONG kCfgCmdGet = 1;
constexpr LONG kCfgCmdExists = 14;

// ---- record fields ------------------------------------------------------------

// The caller's names, filled in before each call.
constexpr std::size_t kDmCmdUser = 508;      // char[65]
constexpr std::size_t kDmCmdGroup = 573;     // char[65]
constexpr std::size_t kDmCmdLibrary = 638;   // char[65]
constexpr std::size_t kDmCmdNameSize = 65;

BYTE* at(DmCmd* cmd, std::size_t offset) { return reinterpret_cast<BYTE*>(cmd) + offset; }
const BYTE* at(const DmCmd* cmd, std::size_t offset) { return reinterpret_cast<const BYTE*>(cmd) + offset; }
LONG longAt(const DmCmd* cmd, std::size_t offset)
{
    LONG v;
    std::memcpy(&v, at(cmd, offset), sizeof v);
    return v;
}
char* textAt(DmCmd* cmd, std::size_t offset) { return reinterpret_cast<char*>(at(cmd, offset)); }
const char* textAt(const DmCmd* cmd, std::size_t offset) { return reinterpret_cast<const char*>(at(cmd, offset)); }
const DocId* docIdOf(const DmCmd* cmd) { return reinterpret_cast<const DocId*>(at(cmd, kDmCmdDocId)); }

char* nodePath(CpDoc* n) { return reinterpret_cast<char*>(n) + kCpDocLocalPath; }
const char* nodePath(const CpDoc* n) { return reinterpret_cast<const char*>(n) + kCpDocLocalPath; }
const char* nodeName(const CpDoc* n) { return reinterpret_cast<const char*>(n) + kCpDocFileName; }
LONG nodeCheckedOut(const CpDoc* n)
{
    LONG v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(n) + kCpDocCheckedOut, sizeof v);
    return v;
}
bool transfers(const CpDoc* n) { return n->lOperation == 1 || n->lOperation == 2; }

// A name the library hands out for a local file must stay in the folder it
// is placed in.
bool plainName(const char* name) { return name && plat::isPlainFileName(name); }

std::string joinPath(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path + name;
}

std::string folderOf(const char* path)
{
    std::string p = path;
    const auto cut = p.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : (cut == 0 ? std::string("/") : p.substr(0, cut));
}

std::string nameOf(const char* path)
{
    const char* cut = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (back && (!cut || back > cut))
        cut = back;
    return cut ? cut + 1 : path;
}

void copyText(char* out, const std::string& text) { vyxutil_utlSafeStrcpy(out, kPathSize, text.c_str()); }

bool isFolder(const std::string& path) { return !path.empty() && vyxutil_fileIsDirectory(path.c_str()); }

// Text fields of a command that name files of this machine: the folder its
// downloads go to and its document's local file. The library answers the
// command whole, but what it says there is not taken: a server naming
// another folder or file would have its files written there, and the file
// opened, launched or deleted afterwards. The caller's own text stays.
class LocalPathFields {
public:
    LocalPathFields(const void* record, std::initializer_list<std::size_t> offsets)
    {
        for (const std::size_t offset : offsets)
            kept_.push_back({offset, fieldOf(record, offset)});
    }
    void putBack(void* record) const
    {
        for (const auto& [offset, text] : kept_)
            copyText(static_cast<char*>(record) + offset, text);
    }

private:
    static std::string fieldOf(const void* record, std::size_t offset)
    {
        const char* text = static_cast<const char*>(record) + offset;
        return std::string(text, strnlen(text, kPathSize - 1));
    }
    std::vector<std::pair<std::size_t, std::string>> kept_;
};

// A download without a folder of its own goes to a folder made for it below
// the temporary folder, open to this user only: the temporary folder itself
// is shared, and a file or link another user left there at a document's
// name would take the download. Empty when none could be made.
std::string newTempFolder()
{
    char folder[kPathSize];
    return vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) == S_OK ? std::string(folder) : std::string();
}

HRESULT createFolder(const std::string& folder)
{
    return vyxutil_fileCreatePathDirs(joinPath(folder, "1.tmp").c_str());
}

// The runner's texts (messages, status lines, picker titles) are strings of
// the language resources library.
plat::ModuleHandle languageResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

// The message box of a text id with the common caption.
int messageBox(plat::HWND parent, UINT flags, UINT id, const char* insert = nullptr)
{
    const plat::ModuleHandle texts = languageResources();
    char caption[256] = {};
    char text[1024] = {};
    vyxutil_utlRscFormatMsg(caption, sizeof caption, texts, kMsgCaption);
    if (insert)
        vyxutil_utlRscFormatMsg(text, sizeof text, texts, id, insert);
    else
        vyxutil_utlRscFormatMsg(text, sizeof text, texts, id);
    return vyxutil_utlPrintfMessageBox(parent, caption, flags, "%s", text);
}

// A line in the status window, with the UI flag.
void showStatus(LONG ui, plat::HWND parent, UINT id)
{
    if (ui == 1)
        vyxdmmsg_dialogsStatusMsgDisplay(parent, nullptr, languageResources(), 3, 0, id);
}
void showStatus(LONG ui, plat::HWND parent, UINT id, const char* insert)
{
    if (ui == 1)
        vyxdmmsg_dialogsStatusMsgDisplay(parent, nullptr, languageResources(), 3, 0, id, insert);
}

// The folder picker; false when the user cancels it.
bool pickFolder(std::string& folder, plat::HWND parent, UINT titleId, const char* name)
{
    char path[kPathSize] = {};
    copyText(path, folder);
    const HRESULT hr = name ? vyxdmmsg_dialogsPickDirectory(path, parent, languageResources(), titleId, name)
                            : vyxdmmsg_dialogsPickDirectory(path, parent, languageResources(), titleId);
    if (FAILED(hr))
        return false;
    folder = path;
    return true;
}

// ---- COM references -----------------------------------------------------------

template <class I>
using Ref = plat::ComRef<I>;

struct Bstr {
    BSTR b = nullptr;
    Bstr() = default;
    explicit Bstr(const char* text) : b(plat::bstrFromUtf8(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { plat::SysFreeString(b); }
};

struct Variant {
    VARIANT v;
    Variant() { plat::VariantInit(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { plat::VariantClear(&v); }
};

HRESULT createLocalTransfer(Ref<IVyxDmsTransferMulti>& local, DWORD autoCompress, LONG thresholdK)
{
    HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        IID_IVyxDmsTransferMulti, local.out());
    if (FAILED(hr))
        return hr;
    if (autoCompress & 1)
        hr = local->put_AutoCompressThreshold(thresholdK == 0 ? -1 : thresholdK);
    return hr;
}

// ---- local file checks --------------------------------------------------------

bool isCheckedOutCopy(const char* path)
{
    if (!vyxutil_fileDoesFileExist(path))
        return false;
    LONG operation = 0;
    if (FAILED(vyxtracking_objectGetDataByFileSpec(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &operation,
                                                   path)))
        return false;
    return operation == 11 || operation == 12;
}

// A tracked checked-out copy at path: told with prompt, and the operation
// cleared.
void checkExistingCheckedOutVersion(LONG* operation, const char* path, LONG prompt, plat::HWND parent)
{
    if (!isCheckedOutCopy(path))
        return;
    if (prompt == 1)
        messageBox(parent, plat::MB_OK | plat::MB_ICONERROR, kMsgCheckedOutCopy, path);
    *operation = 0;
}

HRESULT checkTreeForCheckedOutVersions(CpDoc* node, const std::string& parentFolder, LONG prompt, plat::HWND parent)
{
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        CpDoc* c = cpDocChild(node, i);
        if (nodeCheckedOut(c) == 1 && transfers(c)) {
            if (!plainName(nodeName(c)))
                return E_INVALIDARG;
            const std::string folder = parentFolder.empty() ? folderOf(nodePath(c)) : parentFolder;
            copyText(nodePath(c), joinPath(folder, nodeName(c)));
            checkExistingCheckedOutVersion(&c->lOperation, nodePath(c), prompt, parent);
        }
        if (HRESULT hr = checkTreeForCheckedOutVersions(c, parentFolder, prompt, parent); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT localFileCheck(LbCmdLocalFileSpec* spec)
{
    if (!spec || !spec->path || !spec->folder || !plainName(spec->fileName))
        return E_INVALIDARG;
    copyText(spec->path, joinPath(spec->folder, spec->fileName));
    switch (spec->cmdId) {
    case 8: case 10: case 50:
        if (vyxutil_fileDoesFileExist(spec->path))
            return S_OK;
        plat::tracef(trace(), plat::kTraceError, "%s does not exist.", spec->path);
        return E_FAIL;
    case 11: case 12: case 13: case 14: case 42: case 215:
        if (!vyxutil_fileDoesFileExist(spec->path))
            return S_OK;
        if (isCheckedOutCopy(spec->path)) {
            LBCMD_ERROR("cpdocOp set to vyxCpDocOpNothing");
            return E_FAIL;
        }
        if (spec->prompt != 1) {
            LBCMD_ERROR("bPromptIfExists set to FALSE.");
            return E_FAIL;
        }
        // No is the default: Enter keeps the person's own file.
        if (messageBox(spec->parent, plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2, kMsgOverwrite,
                       spec->path) == plat::IDYES)
            return S_OK;
        LBCMD_ERROR("Transfer file exists.");
        return E_FAIL;
    default:
        return E_FAIL;
    }
}

// ---- compound paths -----------------------------------------------------------

// The folder a link gives its child: its relative folder ("Sub", ".\\Sub")
// below the parent's folder. The link comes from the library, so a folder
// that leads anywhere else (up, to the root or a drive, an absolute path)
// is none: false.
bool linkFolderBelow(const std::string& parentFolder, const char* relative, std::string* folder)
{
    std::string_view rest(relative, strnlen(relative, kPathSize));
    if (rest.size() >= 2 && rest[0] == '.' && (rest[1] == '\\' || rest[1] == '/'))
        rest.remove_prefix(2);
    if ((rest.size() >= 2 && rest[1] == ':') || !plat::isConfinedRelativePath(rest))
        return false;
    if (rest.empty())
        *folder = parentFolder;
    else
        *folder = parentFolder.empty() ? std::string(rest) : joinPath(parentFolder, std::string(rest).c_str());
    return true;
}

// The plug-in and support-file downloads (229, 234) fetch into folders of
// the client's own, which their nodes name whole; the folders of every other
// tree come from the library's links.
bool nodesNameOwnFolders(const DmCmd* cmd) { return cmd && (cmd->cmdId == 229 || cmd->cmdId == 234); }

// What the nodes of a tree name as their files' places, depth first: each
// node's name and the folders its link gives for check-outs, copies and
// views. A download into the client's own folders must find them, in the
// library's answer, as the client sent them.
void collectPlaces(const CpDoc* node, std::vector<std::string>* places)
{
    if (!node)
        return;
    places->emplace_back(nodeName(node), strnlen(nodeName(node), kPathSize));
    for (const auto* folder : {&node->achFolder11, &node->achFolder13, &node->achFolder42})
        places->emplace_back(*folder, strnlen(*folder, sizeof *folder));
    for (DWORD i = 0; i < cpDocChildCount(node); ++i)
        collectPlaces(cpDocChild(node, i), places);
}

std::vector<std::string> ownFolderPlaces(const DmCmd* cmd)
{
    std::vector<std::string> places;
    if (nodesNameOwnFolders(cmd))
        collectPlaces(reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get()), &places);
    return places;
}

std::string withForwardSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

HRESULT buildPathFromLinkObject(CpDoc* node, const DmCmd* cmd, const char* parentFolder, LONG cmdId, LONG prompt,
                                LONG create, plat::HWND parent)
{
    if (!node || !plainName(nodeName(node)))
        return E_INVALIDARG;
    std::string folder(parentFolder ? parentFolder : "", parentFolder ? strnlen(parentFolder, 260) : 0);
    const char* rel = nullptr;
    DWORD bit = 0;
    switch (cmdId) {
    case 8: case 11: case 12: case 50: rel = node->achFolder11; bit = 1; break;
    case 13: case 14: rel = node->achFolder13; bit = 2; break;
    case 42: rel = node->achFolder42; bit = 4; break;
    default: break;
    }
    if (folder.empty() && cmd)
        folder = textAt(cmd, kDmCmdWorkingFolder);
    const bool asked = prompt == 1 && (node->dwFlags & bit);
    if (rel && rel[0]) {
        std::string below;
        if (nodesNameOwnFolders(cmd)) {
            folder = withForwardSlashes(rel);
        } else if (linkFolderBelow(folder, rel, &below)) {
            folder = withForwardSlashes(below);
        } else if (!asked) {
            plat::tracef(trace(), plat::kTraceError, "The link's folder %s leads out of %s.", rel, folder.c_str());
            return E_INVALIDARG;
        }   // else the person is offered the parent's folder
    }
    if (asked) {
        if (!pickFolder(folder, parent, kMsgPickFileFolder, nodeName(node)))
            return E_ABORT;
    }
    if (create == 1)
        createFolder(folder);
    copyText(nodePath(node), joinPath(folder, nodeName(node)));
    return S_OK;
}

// Sets the local path of every node that transfers; with prompt the folder
// is checked (and asked for) for each file.
HRESULT buildFullFileSpec(CpDoc* node, const std::string& folder, LONG prompt, LONG promptChildren,
                          plat::HWND parent)
{
    if (transfers(node) && nodeName(node)[0]) {
        if (!plainName(nodeName(node)))
            return E_INVALIDARG;
        std::string chosen = folder;
        if (prompt == 1) {
            char path[kPathSize] = {};
            for (;;) {
                LbCmdLocalFileSpec spec{path, chosen.c_str(), nodeName(node), 42, parent, 1};
                if (SUCCEEDED(localFileCheck(&spec)))
                    break;
                if (!pickFolder(chosen, parent, kMsgPickFileFolder, nodeName(node)))
                    return E_ABORT;
            }
        } else {
            chosen = folderOf(nodePath(node));
            if (chosen.empty())
                chosen = folder;
        }
        copyText(nodePath(node), joinPath(chosen, nodeName(node)));
    }
    for (DWORD i = 0; i < cpDocChildCount(node); ++i)
        if (HRESULT hr = buildFullFileSpec(cpDocChild(node, i), folder, promptChildren, promptChildren, parent);
            FAILED(hr))
            return hr;
    return S_OK;
}

// ---- transfers ----------------------------------------------------------------

// A usable download folder: asked for once when the given one is not a
// folder, the temporary folder when still not. One that createFolder has just
// made or found (known) is not looked at again.
std::string downloadFolder(std::string folder, plat::HWND parent, UINT titleId, const char* name, bool known = false)
{
    if (!(known && !folder.empty()) && !isFolder(folder)) {
        if (!pickFolder(folder, parent, titleId, name) || !isFolder(folder))
            folder = newTempFolder();
    }
    return folder;
}

HRESULT downloadFiles(IUnknown* server, const std::string& folder, DWORD autoCompress, LONG thresholdK,
                      plat::HWND parent, bool folderMade)
{
    const std::string target = downloadFolder(folder, parent, kMsgPickDownloadFolder, nullptr, folderMade);
    if (target.empty())
        return E_FAIL;
    Ref<IVyxDmsTransferMulti> local;
    if (HRESULT hr = createLocalTransfer(local, autoCompress, thresholdK); FAILED(hr))
        return hr;
    Bstr dir(target.c_str());
    return local->DownloadFiles(server, dir.b);
}

HRESULT downloadFile(IUnknown* server, const std::string& folder, const char* name, plat::HWND parent)
{
    const std::string target = downloadFolder(folder, parent, kMsgPickFileFolder, name);
    if (target.empty())
        return E_FAIL;
    Ref<IVyxDmsTransferMulti> local;
    if (HRESULT hr = createLocalTransfer(local, 0, 0); FAILED(hr))
        return hr;
    Bstr dir(target.c_str());
    Bstr file(name);
    return local->DownloadFile(server, dir.b, file.b);
}

HRESULT cpDocDownload(IUnknown* server, CpDoc* node, const DmCmd* cmd, const std::string& parentFolder, LONG ui,
                      plat::HWND parent)
{
    std::string folder = parentFolder;
    if (node->lOperation != 0) {
        if (HRESULT hr = buildPathFromLinkObject(node, cmd, parentFolder.c_str(), longAt(cmd, kDmCmdCpDocCmdId), 1,
                                                 1, parent);
            FAILED(hr))
            return hr;
        folder = folderOf(nodePath(node));
        showStatus(ui, parent, kMsgDownloadingFile, nodeName(node));
        if (HRESULT hr = downloadFile(server, folder, nodeName(node), parent); FAILED(hr)) {
            plat::tracef(trace(), plat::kTraceError, "Download of %s failed.", nodeName(node));
            return hr;
        }
    }
    for (DWORD i = 0; i < cpDocChildCount(node); ++i)
        if (HRESULT hr = cpDocDownload(server, cpDocChild(node, i), cmd, folder, ui, parent); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT addFile(IVyxDmsTransferMulti* transfer, const char* path)
{
    Bstr name(path);
    return transfer->AddFile(name.b);
}

HRESULT addCpDocFiles(IVyxDmsTransferMulti* local, const CpDoc* node)
{
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        const CpDoc* c = cpDocChild(node, i);
        if (nodePath(c)[0])
            if (HRESULT hr = addFile(local, nodePath(c)); FAILED(hr))
                return hr;
        if (HRESULT hr = addCpDocFiles(local, c); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Uploads the files that add() puts into the local transfer to a server
// upload object of the driver; that object and its file-list string come
// back for the call.
template <class Add>
HRESULT uploadToLibrary(IVyxDmsLibrary* driver, DWORD autoCompress, LONG thresholdK, Add&& add, Ref<IUnknown>& server,
                        Bstr& fileList)
{
    HRESULT hr = driver->CreateUpload(&server.p);
    Ref<IVyxDmsTransferMulti> transfer;
    if (SUCCEEDED(hr))
        hr = createLocalTransfer(transfer, autoCompress, thresholdK);
    if (SUCCEEDED(hr))
        hr = add(transfer.p);
    if (SUCCEEDED(hr))
        hr = transfer->UploadFiles(server.p);
    Ref<IVyxDmsTransferMulti> serverMulti;
    if (SUCCEEDED(hr))
        hr = server->QueryInterface(IID_IVyxDmsTransferMulti, serverMulti.out());
    if (SUCCEEDED(hr))
        vyxutil_cpermSetIdentityOnInterfaceToAnonymous(serverMulti.p);   // an in-process object has no proxy
    if (SUCCEEDED(hr))
        hr = serverMulti->GetStringFromFileList(&fileList.b);
    return hr;
}

// Uploads the command's local file and the files of its tree. A command
// without a local file uploads nothing. A failure is the command's: checking
// in without the edits would lose them.
HRESULT documentUpload(DmCmd* cmd, IVyxDmsLibrary* driver, Ref<IUnknown>& server, Bstr& fileList, LONG ui,
                       plat::HWND parent)
{
    const char* local = textAt(cmd, kDmCmdLocalFile);
    if (!local[0]) {
        plat::tracef(trace(), plat::kTraceEntry, "Full file spec: %s", local);
        return S_OK;
    }
    showStatus(ui, parent, kMsgUploading);
    const CpDoc* tree = reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get());
    const HRESULT hr = uploadToLibrary(
        driver, static_cast<DWORD>(longAt(cmd, kDmCmdAutoCompress)), longAt(cmd, kDmCmdCompressK),
        [&](IVyxDmsTransferMulti* transfer) {
            HRESULT added = addFile(transfer, local);
            if (SUCCEEDED(added) && tree)
                added = addCpDocFiles(transfer, tree);
            return added;
        },
        server, fileList);
    if (FAILED(hr))
        plat::tracef(trace(), plat::kTraceError, "Full file spec: %s", local);
    return hr;
}

bool uploads(const DmCmd* cmd)
{
    switch (cmd->cmdId) {
    case 10: case 50: return (longAt(cmd, kDmCmdUploadFlags) & 2) == 0;
    case 4: case 63: case 68: return true;
    case 52: return longAt(cmd, kDmCmdModeFlags) == 1;
    default: return false;
    }
}

bool downloads(const DmCmd* cmd)
{
    switch (cmd->cmdId) {
    case 11: case 12: case 13: case 14: case 36: case 42: case 215: case 234: return true;
    case 52: return longAt(cmd, kDmCmdModeFlags) == 2;
    case 229: return longAt(cmd, kDmCmdSubCommand) == 1 || longAt(cmd, kDmCmdSubCommand) == 2;
    default: return false;
    }
}

// ownFolders: the children were placed and fetched one by one.
HRESULT downloadCommandFiles(IUnknown* server, DmCmd* cmd, LONG ui, plat::HWND parent, bool& ownFolders)
{
    if (!server)
        return S_OK;
    CpDoc* tree = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
    LONG flagged = 0;
    if (tree && longAt(cmd, kDmCmdCompound) == 1 && cpDocChildCount(tree) > 0) {
        vyxdmobj_CpDocGetNumberByOpFlag(&flagged, tree, 1);
        vyxdmobj_CpDocGetNumberByOpFlag(&flagged, tree, 2);
    }
    std::string folder = textAt(cmd, kDmCmdWorkingFolder);
    if (folder.empty())
        folder = newTempFolder();
    if (folder.empty())
        return E_FAIL;
    const bool folderMade = SUCCEEDED(createFolder(folder));
    copyText(textAt(cmd, kDmCmdWorkingFolder), folder);

    const bool direct = (cmd->cmdId == 52 && longAt(cmd, kDmCmdModeFlags) == 2) || cmd->cmdId == 235;
    if (!direct) {
        switch (cmd->cmdId) {
        case 11: case 12: case 13: case 14: case 42: case 215: {
            LONG operation = 1;
            checkExistingCheckedOutVersion(&operation, textAt(cmd, kDmCmdLocalFile), ui, parent);
            if (operation == 0) {
                LBCMD_ERROR("cpdocOp set to vyxCpDocOpNothing.");
                return kNotDownloaded;
            }
            if (tree)
                if (HRESULT hr = checkTreeForCheckedOutVersions(tree, folder, 1, parent); FAILED(hr))
                    return hr;
            break;
        }
        default: break;
        }
        // The document's file name as the library answered it: the caller
        // joins it to the working folder and tracks, opens and later sends
        // or removes the file there, so a name that leads elsewhere is
        // refused before anything is fetched.
        const char* docName = docIdOf(cmd)->achFileName;
        if (docName[0] && !plainName(docName)) {
            LBCMD_ERROR("The library answered a file name that is not a plain file name.");
            return E_INVALIDARG;
        }
        if (flagged > 0 && vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(tree, longAt(cmd, kDmCmdCpDocCmdId))) {
            showStatus(ui, parent, kMsgDownloadingToOwnFolders);
            if (docName[0]) {
                showStatus(ui, parent, kMsgDownloadingFile, docName);
                if (HRESULT hr = downloadFile(server, folder, docName, parent); FAILED(hr))
                    return hr;
            }
            for (DWORD i = 0; i < cpDocChildCount(tree); ++i) {
                CpDoc* c = cpDocChild(tree, i);
                if (c->lOperation != 0)
                    if (HRESULT hr = cpDocDownload(server, c, cmd, folder, ui, parent); FAILED(hr))
                        return hr;
            }
            ownFolders = true;
            return S_OK;
        }
        if (flagged > 0)
            if (HRESULT hr = buildFullFileSpec(tree, folder, 0, longAt(cmd, kDmCmdPromptChildren), parent);
                FAILED(hr))
                return hr;
        if (!textAt(cmd, kDmCmdLocalFile)[0] && docName[0])
            copyText(textAt(cmd, kDmCmdLocalFile), joinPath(folder, docName));
        showStatus(ui, parent, kMsgDownloading);
    }
    const HRESULT hr = downloadFiles(server, folder, static_cast<DWORD>(longAt(cmd, kDmCmdAutoCompress)),
                                     longAt(cmd, kDmCmdCompressK), parent, folderMade);
    if (FAILED(hr))
        LBCMD_ERROR("Download of the command's files failed.");
    return hr;
}

// Gives the downloaded markup files of the tree their own markup names.
// With onlyIn, files elsewhere were not downloaded here and keep theirs:
// a path that came back from the library never renames a file of the user.
void renameRedlines(CpDoc* node, const std::string* onlyIn)
{
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        CpDoc* c = cpDocChild(node, i);
        const bool here = !onlyIn || folderOf(nodePath(c)) == *onlyIn;
        if (c->lCommandId == 3 && transfers(c) && here && vyxutil_fileDoesFileExist(nodePath(c))) {
            char renamed[kPathSize] = {};
            vyxutil_utlSafeStrcpy(renamed, nodePath(c));
            vyxutil_fileMakeRedlineNameUnique(renamed, 0);
            std::error_code failed;
            std::filesystem::rename(nodePath(c), renamed, failed);
            if (!failed) {
                vyxutil_utlSafeStrcpy(nodePath(c), kPathSize, renamed);
                vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(c) + kCpDocFileName, kPathSize, nameOf(renamed).c_str());
            }
        }
        renameRedlines(c, onlyIn);
    }
}

HRESULT documentDownload(IUnknown* server, DmCmd* cmd, LONG ui, plat::HWND parent)
{
    if (!server)
        return S_OK;
    bool ownFolders = false;
    const HRESULT hr = downloadCommandFiles(server, cmd, ui, parent, ownFolders);
    if (hr != kNotDownloaded && cmd->pCpDoc) {
        std::string folder = textAt(cmd, kDmCmdWorkingFolder);
        vyxutil_filePathTrimTrailingDirSlash(folder.data());
        folder.resize(std::strlen(folder.c_str()));
        renameRedlines(reinterpret_cast<CpDoc*>(cmd->pCpDoc.get()), ownFolders ? nullptr : &folder);
    }
    return hr == kNotDownloaded ? E_FAIL : hr;
}

// ---- WordML schemas ----------------------------------------------------------

constexpr const char* kSchemaLibraryKey = "Software\\Microsoft\\Schema Library\\";
constexpr const char* kLanguageResourcesKey = "Software\\Microsoft\\Office\\11.0\\Common\\LanguageResources";
// A schema's link: its name begins so (the underscore after it is not compared).
constexpr std::string_view kSchemaLinkName = "WORDMLURI";
// In the root of the command's external file tree: the extractor manages the
// schemas itself when this is not 0.
constexpr std::size_t kExternalFileSchemaMgmt = 3500;

// A text field of a record, which need not end inside the field.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N])
{
    return {field, strnlen(field, N)};
}

// An open registry key, closed at the end of the scope.
struct RegKey {
    plat::RegistryKey key;
    ~RegKey()
    {
        if (key)
            plat::regCloseKey(key);
    }
};

DWORD setText(plat::RegistryKey key, const char* name, const std::string& value)
{
    return plat::regSetValue(key, name, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// The language the aliases are kept under, in decimal; 0 when the Office
// language is not recorded (the extractor looks them up the same way).
std::string schemaAliasLanguage()
{
    return std::to_string(plat::regReadDword(HKEY_CURRENT_USER, kLanguageResourcesKey, "InstallLanguage").value_or(0));
}

// Registers one schema file under its namespace URI in the user's schema
// library; value is "URI|alias" (or the two on separate lines).
HRESULT createWordMlRegKeys(const std::string& schemaFile, std::string_view value)
{
    const std::size_t split = value.find_first_of("|\n");
    const std::string uri(value.substr(0, split));
    std::string alias;
    if (split != std::string_view::npos) {
        const std::string_view rest = value.substr(split + 1);
        alias = rest.substr(0, rest.find_first_of("|\r\n"));
    }
    // The URI names a key of its own: a separator in it would reach another.
    if (uri.empty() || uri.find('\\') != std::string::npos) {
        LBCMD_ERROR("Could not create URI registry key.");
        return E_FAIL;
    }
    const std::string language = schemaAliasLanguage();
    RegKey entry;
    if (plat::regCreateKey(HKEY_CURRENT_USER, (kSchemaLibraryKey + uri + "\\0").c_str(), plat::KEY_ALL_ACCESS,
                           &entry.key, nullptr) != 0) {
        LBCMD_ERROR("Could not create URI registry key.");
        return E_FAIL;
    }
    if (setText(entry.key, "Key", uri) != 0) {
        LBCMD_ERROR("Could not set URI registry key");
        return E_FAIL;
    }
    if (setText(entry.key, "Location", schemaFile) != 0) {
        LBCMD_ERROR("Could not create \"Location\" registry key");
        return E_FAIL;
    }
    RegKey aliases;
    if (plat::regCreateKey(entry.key, "Alias", plat::KEY_ALL_ACCESS, &aliases.key, nullptr) != 0
        || setText(aliases.key, language.c_str(), alias) != 0) {
        LBCMD_ERROR("Could not create \"Alias\" registry key");
        return E_FAIL;
    }
    return S_OK;
}

// Registers the schemas among the downloaded children of node, which lie in
// folder; a child that was not transferred is skipped with its descendants.
HRESULT createWordMlSchemaLibrary(const CpDoc* node, const std::string& folder)
{
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        const CpDoc* c = cpDocChild(node, i);
        if (!transfers(c))
            continue;
        if (fieldText(c->achRelationType).substr(0, kSchemaLinkName.size()) == kSchemaLinkName) {
            const std::string name(std::string_view(nodeName(c), strnlen(nodeName(c), kPathSize)));
            if (!plainName(name.c_str())) {
                LBCMD_ERROR("The schema's file name is not a plain name.");
                return E_FAIL;
            }
            if (HRESULT hr = createWordMlRegKeys(joinPath(folder, name.c_str()), fieldText(c->achLinkProperty));
                FAILED(hr))
                return hr;
        }
        if (HRESULT hr = createWordMlSchemaLibrary(c, folder); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Whether the command's external file tree leaves the schemas to this step:
// its root is a block of this process, and its schema switch is 0.
bool registersSchemas(const DmCmd* cmd)
{
    const BYTE* root = cmd->pExternalFiles.get();
    if (!root || !cmd->pCpDoc || vyxutil_utlMemSize(root) < kExternalFileSize)
        return false;
    LONG managed;
    std::memcpy(&managed, root + kExternalFileSchemaMgmt, sizeof managed);
    return managed == 0;
}

// ---- the command --------------------------------------------------------------

HRESULT documentCmdExec(utlVyxList* docIds, DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver,
                        const LibSession* session, LONG ui, plat::HWND parent)
{
    Variant emptyExtra;
    if (!extra)
        extra = &emptyExtra.v;
    if (session) {
        vyxdmobj_SessionGetUserAndGroup(textAt(cmd, kDmCmdUser), kDmCmdNameSize, textAt(cmd, kDmCmdGroup),
                                        kDmCmdNameSize, session);
        vyxutil_utlSafeStrcpy(textAt(cmd, kDmCmdLibrary), kDmCmdNameSize, session->hdr.achName);
    }
    DmObj* obj = reinterpret_cast<DmObj*>(cmd);

    // A driver of this process may take and give back the record uncompressed.
    plat::ComRef<IVyxDmsPlainCmd> plain;
    if (FAILED(driver->QueryInterface(IID_IVyxDmsPlainCmd, plain.out())))
        plain.p = nullptr;
    Variant cmdVariant;
    Variant listVariant;
    HRESULT hr = plain.p ? vyxdmobj_ObjectWriteToPlainVariant(&cmdVariant.v, obj)
                         : vyxdmobj_ObjectWriteToVariant(&cmdVariant.v, obj);
    if (SUCCEEDED(hr)) {
        if (docIds) {
            hr = vyxdmobj_DocIdListWriteToVariant(&listVariant.v, docIds);
        } else {
            utlVyxList one{};
            hr = vyxdmobj_DocIdListCreate(&one, 1);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_DocIdListWriteToVariant(&listVariant.v, &one);
            vyxdmobj_DocIdListFree(&one);
        }
    }
    if (FAILED(hr))
        return hr;

    Ref<IUnknown> upload;
    Bstr fileList;
    if (uploads(cmd))
        hr = documentUpload(cmd, driver, upload, fileList, ui, parent);
    if (FAILED(hr))
        return hr;
    Ref<IUnknown> download;
    const LocalPathFields localPaths(cmd, {kDmCmdLocalFile, kDmCmdWorkingFolder});
    const std::vector<std::string> sentPlaces = ownFolderPlaces(cmd);
    const HRESULT called = plain.p ? plain.p->DocIdCmdPlain(&cmdVariant.v, &listVariant.v, extra, &download.p, fileList.b)
                                   : driver->DocIdCmd(&cmdVariant.v, &listVariant.v, extra, &download.p, fileList.b);
    // Read back in place: the command keeps its own attached blocks.
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, &cmdVariant.v))) {
        LBCMD_ERROR("Failed to create object.");
        return E_FAIL;
    }
    localPaths.putBack(cmd);
    if (ownFolderPlaces(cmd) != sentPlaces) {
        LBCMD_ERROR("The library's answer names other places for the files of the client's own folders.");
        return E_INVALIDARG;
    }
    // The server's answer is the command's error code; a call that failed
    // on its way (the command came back without one) fails the command.
    HRESULT result = static_cast<HRESULT>(longAt(cmd, kDmCmdErrorCode));
    if (result == 0 && FAILED(called)) {
        LBCMD_ERROR("The library could not be reached.");
        return called;
    }
    if (result != 0 && cmd->cmdId != 65) {
        LBCMD_ERROR("Error found and not vyxDmCmdQuickDeclare.");
        return result;
    }
    if (downloads(cmd)) {
        if (HRESULT dhr = documentDownload(download.p, cmd, ui, parent); FAILED(dhr)) {
            LBCMD_ERROR("vyxlbcmd_cmdProcessDmCmdDocumentDownload failed.");
            return dhr;
        }
    }
    // The schemas that came with a checked-out, copied or viewed document go
    // into the user's schema library; a failure there does not fail the command.
    const bool schemaCommand = (cmd->cmdId >= 11 && cmd->cmdId <= 14) || cmd->cmdId == 42;
    if (schemaCommand && registersSchemas(cmd))
        (void)createWordMlSchemaLibrary(reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get()),
                                        textAt(cmd, kDmCmdWorkingFolder));
    if (docIds) {
        vyxdmobj_DocIdListFree(docIds);
        if (FAILED(vyxdmobj_DocIdListCreateFromVariant(docIds, &listVariant.v))) {
            LBCMD_ERROR("Failed to create doc ID list.");
            return E_FAIL;
        }
    }
    return result;
}

// Runs with the record's driver, activating it for the call when the record
// holds none. A non-negative result becomes 0.
template <class Run>
HRESULT withDriver(ClientLib* lib, BOOL show, plat::HWND parent, Run&& run)
{
    UtlWaitCursor wait;
    bool activated = false;
    if (!lib->pIVyxDmsLibrary) {
        if (HRESULT hr = vyxlibmg_libraryObjectActivate(lib, show, parent); FAILED(hr))
            return hr;
        activated = true;
    }
    const HRESULT hr = run(lib->pIVyxDmsLibrary.get());
    if (activated)
        vyxlibmg_libraryObjectRelease(lib);
    return hr >= 0 ? S_OK : hr;
}

// The session of a driver, read from it; null when it cannot be had.
std::unique_ptr<LibSession, void (*)(LibSession*)> sessionOf(IVyxDmsLibrary* driver)
{
    std::unique_ptr<LibSession, void (*)(LibSession*)> none(nullptr, [](LibSession*) {});
    Variant v;
    if (FAILED(driver->get_Session(&v.v)))
        return none;
    std::unique_ptr<LibSession, void (*)(LibSession*)> session(new LibSession, [](LibSession* s) {
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(s));
        delete s;
    });
    std::memset(static_cast<void*>(session.get()), 0, sizeof(LibSession));
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(session.get()), &v.v)))
        return none;
    return session;
}

// ---- configuration commands -------------------------------------------------------

LONG cfgLong(const CfgCmd* cmd, std::size_t offset)
{
    LONG v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(cmd) + offset, sizeof v);
    return v;
}
char* cfgText(CfgCmd* cmd, std::size_t offset) { return reinterpret_cast<char*>(cmd) + offset; }

DmObj* firstOf(const utlVyxList* list)
{
    return list->dwNumInList ? static_cast<DmObj*>(vyxutil_utlVyxListItem(list, 0, kDmObjLargestSize)) : nullptr;
}

// Fetches the object's attached file into the command's working folder and
// unpacks a package.
HRESULT cfgDownload(IUnknown* server, DmObj* obj, CfgCmd* cmd, plat::HWND parent)
{
    std::string folder = cfgText(cmd, kCfgCmdWorkingFolder);
    if (folder.empty())
        folder = newTempFolder();
    if (folder.empty())
        return E_FAIL;
    const bool folderMade = SUCCEEDED(createFolder(folder));
    copyText(cfgText(cmd, kCfgCmdWorkingFolder), folder);
    if (HRESULT hr = downloadFiles(server, folder, static_cast<DWORD>(cfgLong(cmd, kCfgCmdAutoCompress)),
                                   cfgLong(cmd, kCfgCmdCompressK), parent, folderMade);
        FAILED(hr)) {
        LBCMD_ERROR("Download of the configuration object's file failed.");
        return hr;
    }
    const std::string name = nameOf(obj->hdr.achFilePath);
    if (!plainName(name.c_str()))
        return E_INVALIDARG;
    const std::string path = joinPath(folder, name.c_str());
    vyxutil_utlSafeStrcpy(obj->hdr.achFilePath, path.c_str());
    if (vyxutil_fileDoesFileExist(path.c_str()) && (obj->hdr.dwFlags & kDmObjFlagFileKind)) {
        utlVyxList names{};
        vyxutil_zipExpand(path.c_str(), folder.c_str(), &names);
        const char* first = names.dwNumInList ? vyxutil_fileFileNameListEntry(&names, 0) : nullptr;
        if (first && vyxutil_fileDoesFileExist(first)) {
            std::filesystem::remove(path);
            vyxutil_utlSafeStrcpy(obj->hdr.achFilePath, first);
        }
        vyxutil_fileFileNameListFree(&names);
    }
    return S_OK;
}

bool cfgUploads(const CfgCmd* cmd, const DmObj* copy, const LibSession* session)
{
    const LONG op = cfgLong(cmd, kCfgCmdOperation);
    const bool operationSends = op == 2 || op == 3 || op == 5 || (op == 22 && cfgLong(cmd, kCfgCmdMode2) == 1);
    return operationSends && copy && session && cfgLong(cmd, kCfgCmdFileTransfer) &&
           (copy->hdr.dwFlags & kDmObjFlagHasFile) && vyxutil_fileDoesFileExist(copy->hdr.achFilePath);
}

HRESULT cfgCmdExec(DmObj* obj, CfgCmd* cmd, IVyxDmsLibrary* driver, const LibSession* session, plat::HWND parent)
{
    Variant cmdVariant;
    Variant listVariant;
    utlVyxList list{};
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&cmdVariant.v, reinterpret_cast<DmObj*>(cmd));
    if (SUCCEEDED(hr) && obj)
        hr = vyxdmobj_ObjectListAddObject(&list, obj);
    DmObj* copy = firstOf(&list);
    std::string package;
    const std::string originalPath = obj ? obj->hdr.achFilePath : "";
    Ref<IUnknown> upload;
    Bstr fileList;
    if (SUCCEEDED(hr) && cfgUploads(cmd, copy, session)) {
        const DWORD flags = copy->hdr.dwFlags;
        if ((flags & kDmObjFlagFileKind) && (flags & kDmObjFlagBit4)) {
            copy->hdr.dwFlags &= ~kDmObjFlagFileKind;   // already a package: sent as it is
        } else if (flags & kDmObjFlagFileKind) {
            char stem[kPathSize] = {};
            vyxutil_utlSafeStrcpy(stem, copy->hdr.achFilePath);
            if (char* dot = std::strrchr(stem, '.'); dot && !std::strpbrk(dot, "/\\"))
                *dot = 0;
            package = std::string(stem) + ".Vpz";
            vyxutil_zipAddFileSpec(package.c_str(), copy->hdr.achFilePath, 1);
            if (vyxutil_fileDoesFileExist(package.c_str()))
                vyxutil_utlSafeStrcpy(copy->hdr.achFilePath, package.c_str());
            else
                package.clear();
        }
        if (copy->hdr.achFilePath[0])
            hr = uploadToLibrary(
                driver, static_cast<DWORD>(cfgLong(cmd, kCfgCmdAutoCompress)), cfgLong(cmd, kCfgCmdCompressK),
                [&](IVyxDmsTransferMulti* transfer) { return addFile(transfer, copy->hdr.achFilePath); }, upload,
                fileList);
    }
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&listVariant.v, &list);
    vyxdmobj_ObjectListFree(&list);
    Ref<IUnknown> download;
    HRESULT callHr = S_OK;
    const LocalPathFields localPaths(cmd, {kCfgCmdWorkingFolder});
    if (SUCCEEDED(hr))
        callHr = driver->CfgCmd(&cmdVariant.v, &listVariant.v, &download.p, fileList.b);
    if (!package.empty()) {
        plat::tracef(trace(), plat::kTraceDetail, "Deleting the zip file.");
        std::filesystem::remove(package);
    }
    if (FAILED(hr)) {
        LBCMD_ERROR("The configuration command was not sent: its file could not be uploaded.");
        return hr;
    }
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd));
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(cmd), &cmdVariant.v))) {
        LBCMD_ERROR("Failed to create object.");
        return E_FAIL;
    }
    localPaths.putBack(cmd);
    if (FAILED(callHr)) {
        // A read or an existence check that the library answers E_FAIL has
        // found nothing under the name: that answer is the caller's to judge
        // (an import asks it of every item it brings), and the library logs
        // a read that truly failed itself.
        const LONG op = cfgLong(cmd, kCfgCmdOperation);
        if (callHr == E_FAIL && (op == kCfgCmdGet || op == kCfgCmdExists))
            plat::tracef(trace(), plat::kTraceDetail, "pIVyxDmsLibrary->CfgCmd() found nothing (operation %d).",
                         static_cast<int>(op));
        else
            LBCMD_ERROR("pIVyxDmsLibrary->CfgCmd() failed.");
        return callHr;
    }
    if (!obj)
        return S_OK;
    utlVyxList back{};
    hr = vyxdmobj_ObjectListCreateFromVariant(&back, &listVariant.v);
    const DmObj* returned = SUCCEEDED(hr) ? firstOf(&back) : nullptr;
    if (!returned) {
        vyxdmobj_ObjectListFree(&back);
        LBCMD_ERROR("objList.dwNumInList is zero or objList.pArray is NULL.");
        return E_FAIL;
    }
    vyxdmobj_ObjectFree(obj);
    hr = vyxdmobj_ObjectCopy(obj, returned);
    vyxdmobj_ObjectListFree(&back);
    if (FAILED(hr))
        return hr;
    if (!package.empty())
        vyxutil_utlSafeStrcpy(obj->hdr.achFilePath, originalPath.c_str());
    if (cfgLong(cmd, kCfgCmdOperation) == 1 && cfgLong(cmd, kCfgCmdFileTransfer) &&
        (obj->hdr.dwFlags & kDmObjFlagHasFile) && download.p)
        return cfgDownload(download.p, obj, cmd, parent);
    return S_OK;
}

// Sends the command and the list, which is replaced by the returned one.
template <class Call>
HRESULT listCall(DmObj* command, utlVyxList* objects, Call&& call)
{
    Variant cmdVariant;
    Variant listVariant;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&cmdVariant.v, command);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&listVariant.v, objects);
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectListFree(objects);
    hr = call(&cmdVariant.v, &listVariant.v);
    vyxdmobj_ObjectFree(command);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(command, &cmdVariant.v))) {
        LBCMD_ERROR("Failed to create object.");
        return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    if (FAILED(vyxdmobj_ObjectListCreateFromVariant(objects, &listVariant.v)) || !firstOf(objects)) {
        LBCMD_ERROR("objList.dwNumInList is zero or objList.pArray is NULL.");
        return E_FAIL;
    }
    return S_OK;
}

// ---- configuration searches ---------------------------------------------------------

using ListReader = HRESULT (*)(utlVyxList*, const VARIANT*);

// The list form of a search's results.
ListReader resultReader(const VyxSearch* search)
{
    switch (search->lSearchType) {
    case 2: case 3: case 4: case 13: case 16: case 17: case 18: case 19: case 20: case 22:
        return vyxdmobj_NameListCreateFromVariant;
    case 8: return vyxdmobj_FolderIdListCreateFromVariant;
    case 10: return vyxdmobj_FolderAccessListCreateFromVariant;
    case 11: return vyxdmobj_FolderMemberListCreateFromVariant;
    case 21: return vyxdmobj_SecurityListCreateFromVariant;
    default: break;
    }
    switch (search->dwCriteriaFlags) {
    case 2: return vyxdmobj_PrintRequestObjectListCreateFromVariant;
    case 3: return vyxdmobj_RendRequestObjectListCreateFromVariant;
    case 4: return vyxdmobj_AlarmRequestObjectListCreateFromVariant;
    case 5: return vyxdmobj_ApprovalRequestObjectListCreateFromVariant;
    case 6: return vyxdmobj_ProcessRequestObjectListCreateFromVariant;
    case 7: return vyxdmobj_HoldRequestObjectListCreateFromVariant;
    case 8: return vyxdmobj_PublishRequestObjectListCreateFromVariant;
    case 10: return vyxdmobj_WipRequestObjectListCreateFromVariant;
    case 11: return vyxdmobj_NotificationRequestObjectListCreateFromVariant;
    case 13: return vyxdmobj_TxtFltRequestObjectListCreateFromVariant;
    case 9:
        if (search->lSubType == 12)
            return vyxdmobj_PublishCfgObjectListCreateFromVariant;
        break;
    default: break;
    }
    return search->lSubType == 1 ? vyxdmobj_ObjectListCreateFromVariant : vyxdmobj_PartialObjectListCreateFromVariant;
}

HRESULT cfgSearchExec(utlVyxList* results, VyxSearch* search, IVyxDmsLibrary* driver)
{
    Variant searchVariant;
    Variant resultVariant;
    DmObj* obj = reinterpret_cast<DmObj*>(search);
    if (HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchVariant.v, obj); FAILED(hr))
        return hr;
    const HRESULT hr = driver->VyxSearchCmd(&searchVariant.v, &resultVariant.v);
    vyxdmobj_ObjectFree(obj);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, &searchVariant.v))) {
        LBCMD_ERROR("Failed to create object.");
        return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    return resultReader(search)(results, &resultVariant.v);
}

// ---- folder-content searches -----------------------------------------------------------

constexpr LONG kDocIdSearchType = 7;
constexpr LONG kDocIdSearchScope = 21;   // the results are document ids
constexpr DWORD kFolderModeContents = 0;
constexpr DWORD kFolderModeGiven = 1;

const FolderId* folderOf(const VyxSearch* search)
{
    return reinterpret_cast<const FolderId*>(reinterpret_cast<const BYTE*>(search) + kVyxSearchFolderId);
}
static_assert(kVyxSearchFolderId + sizeof(FolderId) <= offsetof(VyxSearch, dwLibCriteriaFlags));

// False where the library has nothing to give: no folder named, the root
// folder, or a repository folder of type 1 whose kind holds no documents.
bool folderNeedsTheLibrary(const VyxSearch* search)
{
    FolderId folder{};
    std::memcpy(&folder, folderOf(search), sizeof folder);
    const DWORD mode = search->dwCriteriaFlags & kVyxSearchFolderModeMask;
    if (mode == kFolderModeGiven && vyxdmobj_FolderIdIsEmpty(&folder))
        return false;
    if (mode == kFolderModeContents &&
        (vyxdmobj_FolderIdIsRoot(&folder) ||
         ((folder.dwFlags & kFolderIdRepository) && folder.lLibType == 1 && (folder.dwKind & kFolderIdKindMask) != 2)))
        return false;
    return true;
}

} // namespace

HRESULT vyxlbcmd_cmdProcessDocumentCmd(utlVyxList* docIds, DmCmd* cmd, VARIANT* extra, LONG ui, plat::HWND parent,
                                       ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessDocumentCmd");
    if (!cmd || !lib)
        return E_INVALIDARG;
    const HRESULT result = guarded([&] {
        return withDriver(lib, ui == 1, parent, [&](IVyxDmsLibrary* driver) {
            return documentCmdExec(docIds, cmd, extra, driver, &lib->session, ui, parent);
        });
    });
    if (ui == 1 && longAt(cmd, kDmCmdErrorCode) != 0)
        vyxlbcmd_cmdProcessDocumentCmdDisplayError(cmd->errorDesc, parent, lib);
    return result;
}

HRESULT vyxlbcmd_cmdProcessServiceDocumentCmd(utlVyxList* docIds, DmCmd* cmd, IVyxDmsLibrary* driver, LONG ui)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessServiceDocumentCmd");
    if (!driver || !cmd)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        const auto session = sessionOf(driver);
        if (!session)
            return E_FAIL;
        return documentCmdExec(docIds, cmd, nullptr, driver, session.get(), ui, {});
    });
}

void vyxlbcmd_cmdProcessDocumentCmdDisplayError(const void* errorBlock, plat::HWND parent, ClientLib* lib)
{
    vyxlibmg_DisplayError(errorBlock, lib, parent);
}

HRESULT vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(LbCmdLocalFileSpec* spec)
{
    return guarded([&] { return localFileCheck(spec); });
}

HRESULT vyxlbcmd_cpdocBuildPathFromlinkObject(CpDoc* node, const DmCmd* cmd, const char* parentFolder, LONG cmdId,
                                              LONG prompt, LONG create, plat::HWND parent)
{
    return guarded([&] { return buildPathFromLinkObject(node, cmd, parentFolder, cmdId, prompt, create, parent); });
}

HRESULT vyxlbcmd_cmdProcessCfgCmd(DmObj* obj, CfgCmd* cmd, plat::HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessCfgCmd");
    if (!cmd || !lib)
        return E_INVALIDARG;
    return guarded([&] {
        return withDriver(lib, 1, parent, [&](IVyxDmsLibrary* driver) {
            return cfgCmdExec(obj, cmd, driver, &lib->session, parent);
        });
    });
}

HRESULT vyxlbcmd_cmdProcessServiceCfgCmd(DmObj* obj, CfgCmd* cmd, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessServiceCfgCmd");
    if (!driver || !cmd)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        if (!cfgLong(cmd, kCfgCmdFileTransfer))
            return cfgCmdExec(obj, cmd, driver, nullptr, {});
        const auto session = sessionOf(driver);
        if (!session)
            return E_FAIL;
        return cfgCmdExec(obj, cmd, driver, session.get(), {});
    });
}

HRESULT vyxlbcmd_cmdProcessObjListCfgCmd(utlVyxList* objects, CfgCmd* cmd, plat::HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessObjListCfgCmd");
    if (!objects || !cmd || !lib)
        return E_INVALIDARG;
    return guarded([&] {
        return withDriver(lib, 1, parent, [&](IVyxDmsLibrary* driver) {
            return listCall(reinterpret_cast<DmObj*>(cmd), objects, [&](VARIANT* c, VARIANT* l) {
                IUnknown* download = nullptr;
                const HRESULT hr = driver->CfgCmd(c, l, &download, nullptr);
                if (download)
                    download->Release();
                return hr;
            });
        });
    });
}

HRESULT vyxlbcmd_getMultiObjectListFromLibrary(utlVyxList* objects, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_getMultiObjectListFromLibrary");
    if (!objects || !lib)
        return E_INVALIDARG;
    return guarded([&]() -> HRESULT {
        DmObj* command = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&command, lib->session.hdr.libType, vyxDmObjTypeObjectCmd, nullptr);
        if (FAILED(hr))
            return hr;
        reinterpret_cast<ObjectCmd*>(command)->lOperation = 2;
        hr = withDriver(lib, 1, {}, [&](IVyxDmsLibrary* driver) {
            return listCall(command, objects, [&](VARIANT* c, VARIANT* l) { return driver->ObjectCmd(c, l); });
        });
        vyxdmobj_ObjectAllocFree(&command);
        return hr;
    });
}

HRESULT vyxlbcmd_cmdProcessCfgSearch(utlVyxList* results, VyxSearch* search, plat::HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessCfgSearch");
    if (!results || !search || !lib)
        return E_INVALIDARG;
    return guarded([&] {
        return withDriver(lib, 0, parent, [&](IVyxDmsLibrary* driver) { return cfgSearchExec(results, search, driver); });
    });
}

HRESULT vyxlbcmd_cmdProcessServiceCfgSearch(utlVyxList* results, VyxSearch* search, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessServiceCfgSearch");
    if (!driver || !results || !search)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        if (!sessionOf(driver))
            return E_FAIL;
        return cfgSearchExec(results, search, driver);
    });
}

HRESULT vyxlbcmd_cmdProcessDocumentDataCmd(const DocId* docId, DmCmd* source, LONG subCommand, LONG flagA, LONG flagB,
                                           LONG ui, plat::HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessDocumentDataCmd");
    if (!docId || !source || !lib)
        return E_INVALIDARG;
    return guarded([&]() -> HRESULT {
        DmObj* obj = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&obj, lib->session.hdr.libType, vyxDmObjTypeDmCmd, nullptr);
        if (FAILED(hr))
            return hr;
        DmCmd* cmd = reinterpret_cast<DmCmd*>(obj);
        std::memcpy(at(cmd, kDmCmdDocId), docId, sizeof(DocId));
        cmd->cmdId = 216;
        DWORD mode = flagB ? 0x08u : 0u;
        // The source's blocks are lent to the command for the call.
        if (source->pCpDoc) {
            mode |= 0x01;
            cmd->pCpDoc = source->pCpDoc;
            cmd->pBlock = source->pBlock;
        }
        if (source->pProfile) {
            mode |= 0x02 | (flagA ? 0x10u : 0u);
            cmd->pProfile = source->pProfile;
        }
        if (source->pSecurity) {
            mode |= 0x04;
            cmd->pSecurity = source->pSecurity;
        }
        std::memcpy(at(cmd, kDmCmdSubCommand), &subCommand, sizeof subCommand);
        std::memcpy(at(cmd, kDmCmdModeFlags), &mode, sizeof mode);
        if (subCommand == 1)
            showStatus(ui, parent, kMsgReadingDocumentData);
        else if (subCommand == 5)
            showStatus(ui, parent, kMsgWritingDocumentData);
        hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, ui, parent, lib);
        // Given back: the source keeps its blocks, filled in place.
        cmd->pCpDoc = {};
        cmd->pBlock = {};
        cmd->pProfile = {};
        cmd->pSecurity = {};
        vyxdmobj_ObjectAllocFree(&obj);
        return hr;
    });
}

HRESULT vyxlbcmd_cmdProcessSearchRows(VyxSearch* search, DocSearchResults* rows, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessSearchRows");
    constexpr LONG kRowsResult = 4;
    if (!search || !rows || !lib || search->lSearchType != kDocIdSearchType || search->lSubType != kRowsResult)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        vyxdmobj_DocSearchResultsFree(rows);
        Variant searchVariant;
        Variant rowsVariant;
        DmObj* obj = reinterpret_cast<DmObj*>(search);
        HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchVariant.v, obj);
        if (FAILED(hr))
            return hr;
        vyxdmobj_ObjectFree(obj);
        hr = withDriver(lib, 1, {}, [&](IVyxDmsLibrary* driver) {
            return driver->VyxSearchCmd(&searchVariant.v, &rowsVariant.v);
        });
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, &searchVariant.v))) {
            LBCMD_ERROR("Failed to create object.");
            return E_FAIL;
        }
        if (FAILED(hr))
            return hr;
        return rowsVariant.v.vt == plat::VT_EMPTY ? S_OK : vyxdmobj_DocSearchResultsCreateFromVariant(rows, &rowsVariant.v);
    });
}

HRESULT vyxlbcmd_cmdProcessDocIdSearch(DmCmd* cmd, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxlbcmd_cmdProcessDocIdSearch");
    if (!cmd || !lib)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        auto* search = reinterpret_cast<VyxSearch*>(cmd->pVyxSearch.get());
        utlVyxList* ids = cmd->pDocIds.get();
        if (!search || search->lSearchType != kDocIdSearchType || search->lSubType != kDocIdSearchScope || !ids)
            return E_FAIL;
        vyxdmobj_DocIdListFree(ids);
        if (!folderNeedsTheLibrary(search))
            return S_OK;
        Variant searchVariant;
        Variant listVariant;
        DmObj* obj = reinterpret_cast<DmObj*>(search);
        HRESULT hr = vyxdmobj_DocIdListWriteToVariant(&listVariant.v, ids);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectWriteToVariant(&searchVariant.v, obj);
        if (FAILED(hr))
            return hr;
        vyxdmobj_ObjectFree(obj);
        hr = withDriver(lib, 1, {}, [&](IVyxDmsLibrary* driver) {
            return driver->VyxSearchCmd(&searchVariant.v, &listVariant.v);
        });
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, &searchVariant.v))) {
            LBCMD_ERROR("Failed to create object.");
            return E_FAIL;
        }
        if (FAILED(hr))
            return hr;
        if (FAILED(vyxdmobj_DocIdListCreateFromVariant(ids, &listVariant.v))) {
            LBCMD_ERROR("Failed to create doc ID list.");
            return E_FAIL;
        }
        return S_OK;
    });
}
