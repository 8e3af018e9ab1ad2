// server/repository/brixom/objp/foldercmd.cpp — the folder commands of the
// Brixom driver: a folder's sub-folders with their access lists and counts,
// and reading or replacing a folder's access list.
//
// The command record travels from the client byte for byte, so the access
// list of the security commands travels in the command's VARIANT (a
// security list), never through a pointer slot of the record.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/foldersecurity.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>

namespace objp {

namespace {

// The operation numbers come in the client's command record, so they are part of the exchange with
// it and cannot be renumbered on one side alone.
constexpr LONG kFolderCmdList = 2;
constexpr LONG kFolderCmdGetSecurity = 9;
constexpr LONG kFolderCmdSetSecurity = 10;
// The command's options word after its folder id; bit 0 spares the
// sub-folder counts of long lists.
constexpr std::size_t kFolderCmdOptions = 992;
constexpr DWORD kCountsLimited = 1u << 0;
// With the limiting bit set, a list of 99 folders still gets its sub-folder counts and one of 100
// does not. Without the bit, the length does not matter.
constexpr LONG kCountedListLimit = 100;
// The cache folder record's sub-folder count, valid with bit 0 of its flags word.

template <std::size_t N>
std::string fcText(const char (&field)[N])
{
    // A field filled to its last byte has no terminator; strnlen stops at the array's end, where
    // strlen would read on.
    return std::string(field, ::strnlen(field, N));
}

// Frees the list on whatever way the command ends, including an error after some entries were
// filled.
struct FcList {
    utlVyxList list{};
    ~FcList() { vyxdmobj_CacheFolderListFree(&list); }
};

struct FcSecurity {
    utlVyxList list{};
    ~FcSecurity() { vyxdmobj_SecurityListFree(&list); }
};

// Points into the command record and owns nothing, so it is valid only as long as the command.
const FolderId* fcFolderId(const DmObj* command)
{
    return reinterpret_cast<const FolderId*>(reinterpret_cast<const FolderCmd*>(command)->folderId);
}

HRESULT fcCheckFolderId(const FolderId* id)
{
    // The folder commands work by repository id alone: an id of another library, or one that
    // carries only a local id, is refused before the repository is asked.
    return id->lLibType == vyxLibTypeBrixomDS && !fcText(id->achRepositoryId).empty() ? S_OK : E_INVALIDARG;
}

HRESULT fcFolder(plat::ComRef<brx::IBrxFolder>* folder, const FolderId* id, ObjpContext* context)
{
    return repositoryObjectGet(folder->out(), brx::kTypeFolder, fcText(id->achRepositoryId), brx::IID_IBrxFolder,
                               context);
}

// A listed folder into its cache entry (folder id and access block); E_FAIL
// for a top folder without its configuration object, which is not listed.
HRESULT fcReadFolder(CacheFolder* entry, bool parentIsRoot, brx::IBrxFolder* folder, ObjpContext* context)
{
    // Several early returns below are successes, so the entry must be valid from the start: no
    // flags, no access entries, no sub-folder count. The slot may also hold remains of a folder
    // that was left out.
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    FolderId& id = entry->desktop.folder;
    id.dwFlags = kFolderIdRepository;
    id.lLibType = vyxLibTypeBrixomDS;
    const std::string folderId = vyxobjp_FolderIdText(folder);
    if (folderId.empty())
        return E_FAIL;
    vyxutil_utlSafeStrcpy(id.achRepositoryId, sizeof id.achRepositoryId, folderId.c_str());
    // Only folders directly below the root need a configuration object, found by a fixed prefix
    // and the folder id. An absent object, absent properties or an empty first text all keep the
    // folder out of the list.
    if (parentIsRoot) {
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        HRESULT hr = repositoryObjectGet(custom.out(), brx::kTypeCustomObject, "KELDROPG^VAZUDE^" + folderId,
                                         brx::IID_IBrxCustomObject, context);
        if (SUCCEEDED(hr))
            hr = custom->get_Properties(&props.p);
        std::string text(kDataObjTextBufferSize, '\0');
        if (SUCCEEDED(hr) && props.p)
            hr = vyxobjp_PropertyGetText(text.data(), text.size(), "brxCustObjText1", props.p);
        if (FAILED(hr) || !props.p || !text[0])
            return E_FAIL;
    }
    // The name field takes the folder's path. If the path cannot be read, the field stays empty
    // and the folder is still listed.
    BSTR path = nullptr;
    if (SUCCEEDED(folder->get_Path(&path)))
        vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, takeText(path).c_str());
    plat::ComRef<brx::IBrxPermissions> permissions;
    LONG count = 0;
    // Unreadable permissions do not keep a folder out of the list; it is returned with an access
    // count of 0.
    if (FAILED(folder->get_Permissions(&permissions.p)) || !permissions.p || FAILED(permissions->get_Count(&count)))
        return S_OK;
    // The access block has a fixed size. When the folder has more permissions, the first ones are
    // taken and the flag tells the reader that the block is not the full list.
    if (count > static_cast<LONG>(kCacheFolderMaxAccessEntries)) {
        count = static_cast<LONG>(kCacheFolderMaxAccessEntries);
        entry->bFlags |= kCacheFolderAskLibrary;
    }
    DWORD filled = 0;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<plat::IDispatch> item;
        plat::ComRef<brx::IBrxPermission> permission;
        if (FAILED(permissions->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
            FAILED(item->QueryInterface(brx::IID_IBrxPermission, permission.out())))
            continue;
        // The index moves only after a successful conversion, so a permission that is skipped
        // leaves no gap: the next one takes the same slot. Because count was capped above, the
        // index stays inside the array.
        if (SUCCEEDED(vyxobjp_SecurityEntryFromPermission(&entry->aAccess[filled], permission.p)))
            ++filled;
    }
    entry->dwAccessCount = filled;
    return S_OK;
}

// Walks the top folders or the sub-folders of the given parent and builds one cache entry for each
// readable one. It uses context->library without a check, which relies on vyxobjp_FolderCmd having
// made it.
HRESULT vyxfolderp_folderCmdGetList(DmObj* command, utlVyxList* list, ObjpContext* context)
{
    Operation op(context, "vyxfolderp_folderCmdGetList");
    const FolderId* parent = fcFolderId(command);
    HRESULT hr = fcCheckFolderId(parent);
    if (FAILED(hr))
        return op.finish(hr);
    const bool root = vyxdmobj_FolderIdIsRoot(parent) != 0;
    plat::ComRef<brx::IBrxCollection> folders;
    if (root) {
        hr = context->library->get_TopFolders(&folders.p);
    } else {
        plat::ComRef<brx::IBrxFolder> folder;
        hr = fcFolder(&folder, parent, context);
        if (SUCCEEDED(hr))
            hr = folder->get_SubFolders(&folders.p);
    }
    LONG count = 0;
    // A parent with nothing below it is a success, and the list is then never allocated; it stays
    // as the caller initialised it.
    if (FAILED(hr) || !folders.p || FAILED(folders->get_Count(&count)) || count <= 0)
        return op.finish(FAILED(hr) ? hr : S_OK);
    DWORD options = 0;
    std::memcpy(&options, reinterpret_cast<const BYTE*>(command) + kFolderCmdOptions, sizeof options);
    // Room is made for every folder reported, as the number that can be read is known only after
    // the loop.
    hr = vyxdmobj_CacheFolderListCreate(list, static_cast<DWORD>(count));
    if (FAILED(hr))
        return op.finish(hr);
    const bool counted = !(options & kCountsLimited) || count < kCountedListLimit;
    DWORD filled = 0;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<plat::IDispatch> item;
        plat::ComRef<brx::IBrxFolder> folder;
        if (FAILED(folders->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
            FAILED(item->QueryInterface(brx::IID_IBrxFolder, folder.out())))
            continue;
        // A folder that fails does not advance filled, so its slot is used again and the entries
        // stay contiguous.
        CacheFolder* entry = static_cast<CacheFolder*>(list->pArray.get()) + filled;
        if (FAILED(fcReadFolder(entry, root, folder.p, context)))
            continue;   // left out: a folder that cannot be read is no error
        if (counted) {
            plat::ComRef<brx::IBrxCollection> below;
            LONG children = 0;
            // The counted flag is what makes the number meaningful: 0 with the flag means no
            // sub-folders, 0 without it means that they were not counted.
            if (SUCCEEDED(folder->get_SubFolders(&below.p)) && below.p && SUCCEEDED(below->get_Count(&children))) {
                entry->desktop.lSubfolders = children;
                entry->desktop.dwAccess |= kDesktopFolderCounted;
            }
        }
        ++filled;
    }
    // The list was created for all folders, so the number is reduced to those filled; otherwise
    // the receiver would read blank entries at the end.
    list->dwNumInList = filled;
    if (filled == 0)
        vyxdmobj_CacheFolderListFree(list);
    return op.finish(S_OK);
}

// Each step runs only if the one before succeeded, so hr carries the first error to the end. A
// folder that reports success but gives no permissions object is an error here, while the folder
// listing tolerates it.
HRESULT vyxfolderp_folderCmdGetSecurity(DmObj* command, utlVyxList* security, ObjpContext* context)
{
    Operation op(context, "vyxfolderp_folderCmdGetSecurity");
    const FolderId* id = fcFolderId(command);
    HRESULT hr = fcCheckFolderId(id);
    plat::ComRef<brx::IBrxFolder> folder;
    plat::ComRef<brx::IBrxPermissions> permissions;
    if (SUCCEEDED(hr))
        hr = fcFolder(&folder, id, context);
    if (SUCCEEDED(hr))
        hr = folder->get_Permissions(&permissions.p);
    if (SUCCEEDED(hr) && !permissions.p)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = vyxobjp_SecurityListRead(security, permissions.p);
    return op.finish(hr);
}

HRESULT vyxfolderp_folderCmdSetSecurity(DmObj* command, utlVyxList* security, ObjpContext* context)
{
    Operation op(context, "vyxfolderp_folderCmdSetSecurity");
    const FolderId* id = fcFolderId(command);
    HRESULT hr = fcCheckFolderId(id);
    plat::ComRef<brx::IBrxFolder> folder;
    plat::ComRef<brx::IBrxPermissions> permissions;
    if (SUCCEEDED(hr))
        hr = fcFolder(&folder, id, context);
    if (SUCCEEDED(hr))
        hr = folder->get_Permissions(&permissions.p);
    if (SUCCEEDED(hr) && !permissions.p)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = vyxobjp_SecurityListWrite(permissions.p, security);
    // The folder is saved only after the whole list was written to its permissions; a failed write
    // returns without this Save.
    if (SUCCEEDED(hr))
        hr = folder->Save(missingArg());
    return op.finish(hr);
}

}  // namespace

}  // namespace objp

using namespace objp;

// The variant is output for listing and for reading the access list, but input for replacing it,
// which is why each case treats it differently. The checks here cover context and library for the
// commands below.
HRESULT vyxobjp_FolderCmd(DmObj* folderCmd, VARIANT* data, ObjpContext* context)
{
    Operation op(context, "vyxobjp_FolderCmd");
    if (!folderCmd || !data || !context || !context->library)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        switch (reinterpret_cast<const FolderCmd*>(folderCmd)->lOperation) {
        case kFolderCmdList: {
            // The listing clears the variant before it starts, so after an error the caller finds
            // it empty.
            plat::VariantClear(data);
            FcList listing;
            const HRESULT hr = vyxfolderp_folderCmdGetList(folderCmd, &listing.list, context);
            if (FAILED(hr))
                return hr;
            return vyxdmobj_CacheFolderListWriteToVariant(data, &listing.list);
        }
        case kFolderCmdGetSecurity: {
            FcSecurity security;
            HRESULT hr = vyxfolderp_folderCmdGetSecurity(folderCmd, &security.list, context);
            if (FAILED(hr))
                return hr;
            // Cleared only once the access list was read; if reading fails, the caller's variant
            // is as it came.
            plat::VariantClear(data);
            return vyxdmobj_SecurityListWriteToVariant(data, &security.list);
        }
        case kFolderCmdSetSecurity: {
            FcSecurity security;
            // The new access list is taken out of the variant before the folder is touched, so a
            // command without one changes nothing.
            if (FAILED(vyxdmobj_SecurityListCreateFromVariant(&security.list, data)))
                return E_FAIL;   // the command carries no access list
            return vyxfolderp_folderCmdSetSecurity(folderCmd, &security.list, context);
        }
        default: return E_FAIL;
        }
    }));
}
