// designer/folders/folderadmin.cpp — administration of a library's folders
// in the folder dialog: new, copy, delete, delete with the folders below,
// properties, and moving or copying a folder by a drop or a paste. A move is
// a copy followed by the delete of the source, and the source is deleted
// only after the copy succeeded.

#include "designer/folders/clfrinternal.h"

#include "platform/viewservices.h"

namespace clfr {

namespace {

// Carries out the folder dialog's administrative commands and its drops. administer() checks the
// kind of node and the user's access level, leaves the work to the properties dialog or a library
// command, and reloads the part of the tree that may have changed. Remembering and pasting pass an
// item through copied_ and end in drop(), which copies the folder and, for a move, then deletes
// the source. isSuiteFolder() is the gate for both methods; it is false for a null node, so the
// result of nodeOf() can be passed unchecked.
bool isSuiteFolder(const FolderNode* node)
{
    return node && node->nodeType == kNodeContainer && !isNative(node->folder.folder) &&
           !isSuiteRoot(node->folder.folder);
}

}  // namespace

void FolderDialog::administer(UINT command, plat::TreeItem item) noexcept
{
    FolderNode* node = nodeOf(item);
    ClientLib* lib = libraryOf(item);
    if (!node || !lib)
        return;
    plat::Control* t = tree();
    const bool library = node->nodeType == kNodeLibrary;
    const bool suiteFolder = isSuiteFolder(node);
    const FolderId id = node->folder.folder;
    switch (command) {
    case kCmdNewFolder:
        if (!library && !suiteFolder)
            return;
        if (suiteFolder && refuseBelow(kLevelChange, item))
            return;
        // The item's own path is the parent path of the new folder. A library node's record holds
        // the suite's root, so the smart test is asked only for real suite folders.
        if (runFolderProperties(kPropertiesNew, lib, pathOf(item), nullptr, suiteFolder && isSmartFolder(id), handle()))
            reload(item);
        return;
    case kCmdCopyFolder: {
        if (!suiteFolder)
            return;
        const plat::TreeItem parent = t->treeParent(item);
        FolderNode* parentNode = nodeOf(parent);
        const bool parentHolds = parentNode && (parentNode->nodeType == kNodeLibrary || isSuiteFolder(parentNode));
        if (isSuiteFolder(parentNode) && refuseBelow(kLevelChange, parent))
            return;
        // The copy normally lands beside its source: copying A below a library creates it in that
        // library. Where the parent is neither a library nor a suite folder, the copy goes below
        // the source itself.
        const plat::TreeItem destination = parentHolds ? parent : item;
        FolderNode* destinationNode = nodeOf(destination);
        if (runFolderProperties(kPropertiesCopy, lib, pathOf(destination), &id,
                                isSuiteFolder(destinationNode) && isSmartFolder(destinationNode->folder.folder),
                                handle()))
            reload(destination);
        return;
    }
    case kCmdDeleteFolder: {
        if (!suiteFolder || refuseBelow(kLevelFull, item))
            return;
        const plat::TreeItem parent = t->treeParent(item);
        if (runFolderProperties(kPropertiesDelete, lib, pathOf(parent), &id, false, handle()))
            reload(parent);
        return;
    }
    case kCmdDeleteWithSubfolders: {
        if (!suiteFolder || refuseBelow(kLevelFull, item))
            return;
        const plat::TreeItem parent = t->treeParent(item);
        // This command takes the path of the folder itself, unlike the properties dialog, which
        // takes the parent's path and the id. Only a cancelled question skips the reload; after a
        // failure the tree is read again too, to show what the library still holds.
        if (deleteWithSubfolders(lib, pathOf(item), true, handle()) != S_FALSE)
            reload(parent);
        return;
    }
    case kCmdProperties:
        // A rename in the properties shows in the tree at once.
        if (suiteFolder && runFolderProperties(kPropertiesView, lib, pathOf(t->treeParent(item)), &id, false, handle()))
            reload(t->treeParent(item));
        return;
    case kCmdRememberFolder:
        // Only the tree item is kept and nothing is read yet, so a paste has to check that the
        // item still has a record.
        if (suiteFolder)
            copied_ = item;
        return;
    case kCmdPasteFolder: {
        if (!suiteFolder || !nodeOf(copied_) || refuseBelow(kLevelFull, item))
            return;
        const plat::TreeItem copied = copied_;
        // Cleared before the drop, because a move deletes the source. One remembered folder
        // therefore serves one paste, even if the drop is refused or cancelled.
        copied_ = 0;
        drop(copied, item);
        return;
    }
    default:
        return;
    }
}

DropOutcome FolderDialog::drop(plat::TreeItem dragged, plat::TreeItem target) noexcept
{
    plat::Control* t = tree();
    // Walks up from the parent of lower, so an item is never above itself.
    const auto above = [t](plat::TreeItem upper, plat::TreeItem lower) {
        for (plat::TreeItem up = t->treeParent(lower); up; up = t->treeParent(up))
            if (up == upper)
                return true;
        return false;
    };
    // Besides missing items this refuses a drop on the folder itself, on the parent it already has
    // and on anything below it, which would place the folder inside itself.
    if (!dragged || !target || dragged == target || t->treeParent(dragged) == target || above(dragged, target)) {
        plat::messageBeep();
        return DropOutcome::kRefused;
    }
    FolderNode* from = nodeOf(dragged);
    FolderNode* to = nodeOf(target);
    ClientLib* fromLib = libraryOf(dragged);
    ClientLib* toLib = libraryOf(target);
    if (!from || !to || !fromLib || !toLib || !isSuiteFolder(from))
        return DropOutcome::kRefused;
    const FolderId& source = from->folder.folder;
    const FolderId& destination = to->folder.folder;
    if (to->nodeType == kNodeTop || (to->nodeType == kNodeContainer && isNative(destination)))
        return DropOutcome::kRefused;
    // Two different tree items can stand for the same folder, so the ids are compared as well as
    // the items.
    if (to->nodeType == kNodeContainer && vyxdmobj_FolderIdsAreSame(&source, &destination))
        return DropOutcome::kRefused;
    // A smart folder may go below an ordinary one but not the other way round. Library targets are
    // exempt, since their record holds the suite's root.
    if (!isSmartFolder(source) && to->nodeType == kNodeContainer && isSmartFolder(destination))
        return DropOutcome::kRefused;

    // Both paths are taken before anything changes; the delete after a successful copy still needs
    // the source path.
    const FolderLink sourcePath = pathOf(dragged);
    const FolderLink targetPath = pathOf(target);
    FolderLink newPath{};
    // Only the last folder of the source path is appended: X/Y dropped on A/B gives A/B/Y.
    if (!dropPath(&newPath, targetPath, sourcePath))
        return DropOutcome::kRefused;
    const int answer = askMoveOrCopy(handle());
    if (answer == 0)
        return DropOutcome::kCancelled;
    if (fromLib != toLib)
        return DropOutcome::kFailed;
    if (FAILED(folderPathCommand(toLib, kFolderCopy, newPath, &sourcePath, handle())))
        return DropOutcome::kFailed;   // the source stays as it was
    if (answer == 2) {
        reload(target);
        return DropOutcome::kCopied;
    }
    // Looked up before any reload, after which the dragged item may no longer exist.
    const plat::TreeItem sourceParent = t->treeParent(dragged);
    const HRESULT deleted = deleteWithSubfolders(fromLib, sourcePath, false, handle());
    // If one of the two places lies above the other, reloading the upper one covers both, and the
    // lower item may be gone afterwards. Moving X from A/B to A puts the target above the old
    // parent B, so only A is reloaded. Unrelated places are reloaded separately.
    if (above(sourceParent, target)) {
        reload(sourceParent);
    } else if (above(target, sourceParent)) {
        reload(target);
    } else {
        reload(target);
        reload(sourceParent);
    }
    // A failed delete counts as a failed move although the copy exists by then; the reloads have
    // already brought both places up to date.
    return SUCCEEDED(deleted) ? DropOutcome::kMoved : DropOutcome::kFailed;
}

}  // namespace clfr
