// server/commands/documents/cpdocget.cpp — fetching documents out of the
// library into a folder on the server: one document (copy or check-out),
// and the marked nodes of a compound-document set into one server download
// transfer that goes back to the client.

#include "server/commands/documents/cdlinks.h"

#include "server/drivers/librarylog.h"

#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "core/util/vyxutil.h"
#include "platform/file.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr HRESULT kNoDownloadTransfer = plat::hresult(0x80044B02);

using cdtws::kPathSize;
using cdlinks::kOpCheckout;
using cdlinks::kOpCopy;
using cdlinks::kRelationRedline;
// The extension of a Holdfast document's companion (annotation) file.
constexpr const char* kCompanionExtension = "t_l";

// The file name of a path.
const char* baseNameOf(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

bool fetched(const CpDoc* node) { return node->lOperation == kOpCheckout || node->lOperation == kOpCopy; }

// The path of the companion file: the extension of the file replaced.
std::string companionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                                     : path.substr(0, dot);
    return stem + "." + kCompanionExtension;
}

// Fetches the document of one node (check-out or copy by its operation)
// into the folder and adds its file to the transfer.
HRESULT fetchNode(VyxErrorBlock* error, const char* folder, IVyxDmsTransferMulti* transfer, CpDoc* node,
                  IVyxDmsLibrary* driver)
{
    char* localPath = &cdtws::field<char>(node, kCpDocLocalPath);
    char* fileName = &cdtws::field<char>(node, kCpDocFileName);
    localPath[0] = '\0';
    fileName[0] = '\0';
    const LONG code = node->lOperation == kOpCheckout ? vyxDmDocCmdCheckout : vyxDmDocCmdCopy;
    char path[kPathSize] = {};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(error, path, folder, &node->child,
                                                 cdlinks::relationType(node), code, driver);
    if (SUCCEEDED(hr)) {
        if (path[0]) {
            // A file that cannot be added is missing from the download; the fetch stands.
            vyxcdtws_transferAddFile(transfer, path, driver);
            vyxutil_utlSafeStrcpy(localPath, kPathSize, path);
            vyxutil_utlSafeStrcpy(fileName, kPathSize, baseNameOf(path));
            if (cdtws::libraryType(driver) == vyxLibTypeHoldfastMgr && node->child.id.holdfast.lAnnotation == 1)
                vyxcdtws_transferAddFile(transfer, companionOf(path).c_str(), driver);
        }
        cdtws::field<LONG>(node, kCpDocCheckedOut) = code == vyxDmDocCmdCheckout ? 1 : 0;
    }
    error->hrCode = hr;
    return hr;
}

// One node and everything below it; a node that is not marked for fetching
// is left out with its subtree. The first failure ends the fetch.
HRESULT fetchSubtree(VyxErrorBlock* error, const char* folder, IVyxDmsTransferMulti* transfer, CpDoc* node,
                     IVyxDmsLibrary* driver)
{
    if (!fetched(node))
        return S_OK;
    if (node->dwFlags & cdlinks::kLinkFollowLatest)
        cdlinks::clearVersion(&node->child, cdtws::libraryType(driver));
    HRESULT hr = fetchNode(error, folder, transfer, node, driver);
    for (DWORD i = 0; SUCCEEDED(hr) && i < cdlinks::childCount(node); ++i)
        hr = fetchSubtree(error, folder, transfer, cdlinks::childAt(node, i), driver);
    return hr;
}

} // namespace

HRESULT vyxcdtws_documentGetFromLibrary(VyxErrorBlock* error, char* path, const char* folder, DocId* docId,
                                        LONG namingMode, LONG docCmdCode, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentGetFromLibrary");
    HRESULT hr = E_POINTER;
    if (error && path && folder && docId) {
        cdtws::DocCommand command(driver, docCmdCode, docId);
        vyxutil_utlSafeStrcpy(command->achWorkingFolder, folder);
        vyxutil_filePathAppendTrailingDirSlash(command->achWorkingFolder, sizeof command->achWorkingFolder);
        const std::string requested(docId->achFileName, strnlen(docId->achFileName, sizeof docId->achFileName));
        char unique[kPathSize] = {};
        if (namingMode == kRelationRedline && plat::isPlainFileName(requested)) {
            // A redline child gets a name that no file of the folder has yet.
            const std::string wanted = std::string(command->achWorkingFolder) + requested;
            if (wanted.size() < sizeof unique) {
                vyxutil_utlSafeStrcpy(unique, wanted.c_str());
                vyxutil_fileMakeRedlineNameUnique(unique, 1);
                vyxutil_utlSafeStrcpy(command->achFullFileSpec, unique);
                vyxutil_utlSafeStrcpy(command->achFileName, baseNameOf(unique));
                vyxutil_utlSafeStrcpy(command->docId.achFileName, command->achFileName);
            }
        }
        hr = command.send();
        std::memcpy(error, command.errorBlock(), sizeof *error);
        if (command)
            *docId = command->docId;
        if (SUCCEEDED(hr)) {
            const std::string returned = command->achFullFileSpec;
            std::string result = returned;
            if (unique[0]) {
                result = unique;
            } else if (!docId->achFileName[0]) {
                vyxutil_utlSafeStrcpy(docId->achFileName, command->achFileName);
            } else if (!requested.empty() && !returned.empty()
                       && vyxutil_utlStricmp(requested.c_str(), command->achFileName) != 0
                       && plat::isPlainFileName(requested)) {
                // The file takes the name asked for, in the folder it was
                // fetched into (a name that would lead out of the folder is
                // not taken). The folder is the file's own: a library may
                // hand back its working folder without the closing separator.
                const std::string renamed = (std::filesystem::path(returned).parent_path() / requested).string();
                if (renamed.size() < kPathSize && SUCCEEDED(vyxutil_fileRenameFile(renamed.c_str(), returned.c_str())))
                    result = renamed;
            }
            vyxutil_utlSafeStrcpy(path, kPathSize, result.c_str());
            hr = S_OK;
        }
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_cpdocGetDocumentSet(VyxErrorBlock* error, const char*, IVyxDmsTransferMulti** transfer, CpDoc* root,
                                     IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_cpdocGetDocumentSet");
    HRESULT hr = E_POINTER;
    if (error && transfer && root) {
        *transfer = nullptr;
        IVyxDmsTransferMulti* download = nullptr;
        char folder[kPathSize] = {};
        hr = vyxcdtws_transferCreateServerDownload(&download, folder, kPathSize - 1, driver);
        if (FAILED(hr)) {
            CDTWS_ERROR("ERROR: no server download transfer");
            if (download)
                download->Release();
            hr = kNoDownloadTransfer;
        } else {
            vyxutil_filePathAppendTrailingDirSlash(folder, sizeof folder);
            if (fetched(root)) {
                // The root alone: its children come after it, each with its subtree.
                const DWORD children = root->children.dwNumInList;
                root->children.dwNumInList = 0;
                hr = fetchSubtree(error, folder, download, root, driver);
                root->children.dwNumInList = children;
            }
            for (DWORD i = 0; SUCCEEDED(hr) && i < cdlinks::childCount(root); ++i)
                hr = fetchSubtree(error, folder, download, cdlinks::childAt(root, i), driver);
            if (FAILED(hr)) {
                // Nothing of a failed fetch reaches the client.
                vyxutil_fileDeleteAllContainedFilesAndDirs(folder);
                download->Release();
            } else {
                *transfer = download;
            }
        }
        error->hrCode = hr;
    }
    timing.end(hr);
    return hr;
}
