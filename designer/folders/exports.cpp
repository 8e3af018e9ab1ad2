// designer/folders/exports.cpp — the exports of QanClFr: each builds the
// arguments of one folder dialog and runs it.

#include "designer/folders/clfrinternal.h"

#include "core/objects/lists/typedlists.h"

namespace {

// A list of the one library an export was given, freed with it.
struct OneLibrary {
    // Turns each exported call into one set of dialog arguments and one run of the folder dialog.
    // The administration export hands over the caller's list of libraries, while the others take a
    // single library and go through runWithLibrary(), which wraps it in a temporary list. The
    // caller's lists and path travel as plain pointers and must stay valid until the call returns.
    // Exceptions end here and do not reach the caller.
    explicit OneLibrary(ClientLib* lib) { ok = SUCCEEDED(vyxdmobj_ClientLibListAddLib(&list, lib)); }
    ~OneLibrary() { vyxdmobj_ClientLibListFree(&list); }
    utlVyxList list{};
    bool ok = false;
};

// The arguments come by value, so the settings and the library list can be replaced here without
// touching the caller's record. E_FAIL means there was no library or the list could not be built;
// otherwise the result is 1, whatever the user did in the dialog.
LONG runWithLibrary(ClientLib* lib, clfr::DialogArguments args, LONG fallbackFilter, plat::HWND parent)
{
    if (!lib)
        return E_FAIL;
    try {
        // The read source and filter the caller asked for go in by pointer and may be replaced by
        // the library's client configuration.
        clfr::clientFolderSettings(lib, &args.readSource, &args.filter, fallbackFilter);
        OneLibrary one(lib);
        if (!one.ok)
            return E_FAIL;
        // Points into a local object, which lives until the dialog has returned.
        args.libraries = &one.list;
        clfr::runFolderDialog(args, parent);
    } catch (...) {
    }
    return 1;
}

}  // namespace

LONG vyxFolderAdminCmd(utlVyxList* libraries, LONG, FolderLink* folderPath, plat::HWND parent)
{
    try {
        clfr::DialogArguments args;
        args.mode = kFolderModeAdmin;
        args.libraries = libraries;
        args.folderPath = folderPath;
        // Fixed values: no client configuration is consulted on this way in.
        args.readSource = kFolderReadLibrary;
        args.filter = 1;
        clfr::runFolderDialog(args, parent);
    } catch (...) {
    }
    return 1;
}

LONG vyxFolderAssignCmd(utlVyxList* docIds, ClientLib* lib, LONG, FolderLink* folderPath, LONG readSource,
                        LONG filter, plat::HWND parent)
{
    clfr::DialogArguments args;
    args.mode = kFolderModeAssign;
    args.docIds = docIds;
    args.folderPath = folderPath;
    args.readSource = readSource;
    args.filter = filter;
    return runWithLibrary(lib, args, 1, parent);
}

LONG vyxFolderSelectCmd(utlVyxList* folderIds, ClientLib* lib, FolderLink* folderPath, LONG readSource, LONG filter,
                        plat::HWND parent)
{
    clfr::DialogArguments args;
    args.mode = kFolderModeChoose;
    args.folderIds = folderIds;
    args.folderPath = folderPath;
    args.readSource = readSource;
    args.filter = filter;
    return runWithLibrary(lib, args, 1, parent);
}

LONG vyxSmartFolderSelectCmd(utlVyxList* smartFolders, ClientLib* lib, FolderLink* folderPath, LONG readSource,
                             LONG filter, plat::HWND parent)
{
    // Differs from vyxFolderSelectCmd() only in the list that is set; folderIds stays null here.
    clfr::DialogArguments args;
    args.mode = kFolderModeChoose;
    args.smartFolders = smartFolders;
    args.folderPath = folderPath;
    args.readSource = readSource;
    args.filter = filter;
    return runWithLibrary(lib, args, 1, parent);
}

LONG vyxFolderCabinetBinderSelectCmd(FolderLink* folderPath, ClientLib* lib, LONG readSource, LONG filter, LONG mode,
                                     plat::HWND parent)
{
    clfr::DialogArguments args;
    // The caller picks the mode, and the fallback filter is 2 instead of 1. No result list is set,
    // so the path is the only caller's record passed on.
    args.mode = mode;
    args.folderPath = folderPath;
    args.readSource = readSource;
    args.filter = filter;
    return runWithLibrary(lib, args, 2, parent);
}
