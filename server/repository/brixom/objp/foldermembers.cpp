// server/repository/brixom/objp/foldermembers.cpp — folder access entries
// (kind 58) as permissions of the repository folder, folder members (kind 59)
// as the filing of documents in folders, and the lists of both.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace objp {

namespace {

// Size of a folder id text with its terminator, which leaves ten characters for the id itself.
constexpr std::size_t kFolderIdTextSize = 11;
// Where the member list's search record holds its object: a folder id in one mode, a document id
// in the other. The access list's folder id begins four bytes earlier, at 1840, so the two offsets
// are not interchangeable.
constexpr std::size_t kSearchObjectOffset = 1844;

template <std::size_t N>
std::string fmText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

// The folder id a FolderId names: its repository id when it has one, else
// its local id.
std::string fmFolderIdText(const FolderId& folder)
{
    // The flag alone decides; a repository id that is filled in without its flag is not looked at.
    return (folder.dwFlags & kFolderIdRepository) ? fmText(folder.achRepositoryId) : fmText(folder.achLocalId);
}

template <class I>
HRESULT fmGet(I** out, LONG type, const std::string& id, const plat::IID& iid, ObjpContext* context)
{
    // The template only spares callers the cast. Interface type and iid must still be passed as a
    // matching pair, as nothing here compares them.
    return repositoryObjectGet(reinterpret_cast<void**>(out), type, id, iid, context);
}

// The permission key of a grantee: "<name>^1792" for a user, "<name>^1536"
// for a group; E_FAIL for another kind.
HRESULT fmGranteeKey(std::string* key, LONG* type, const DmObjHeader& grantee)
{
    // The key serves to find and to remove a permission; the type is needed only when one is
    // added. Neither is set for an unknown kind of grantee.
    LONG number = 0;
    if (grantee.objType == kGranteeKindUser) {
        number = brx::kUserKeyNumber;
        *type = brx::kTypeUser;
    } else if (grantee.objType == kGranteeKindGroup) {
        number = brx::kGroupKeyNumber;
        *type = brx::kTypeGroup;
    } else {
        return E_FAIL;
    }
    *key = fmText(grantee.achName) + "^" + std::to_string(number);
    return S_OK;
}

// The grantee header and level of an access entry record (kind 58).
DmObjHeader* fmGrantee(DmObj* object)
{
    // The grantee's header is laid over the record from the number field on. The pointer leads
    // into the record, so writing through it changes the entry.
    return reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(object) + offsetof(FolderAccess, lNumber));
}
// The access level is kept in the record's value field; callers both read and set it through this
// pointer.
LONG* fmLevel(DmObj* object) { return &reinterpret_cast<FolderAccess*>(object)->lValue; }

// Hands back the folder along with its permissions because writing and deleting end with a Save on
// the folder. A folder without a permissions object gives E_FAIL, so callers need no null check.
HRESULT fmFolderPermissions(plat::ComRef<brx::IBrxFolder>* folder, plat::ComRef<brx::IBrxPermissions>* permissions,
                            const FolderId& id, ObjpContext* context)
{
    HRESULT hr = fmGet(&folder->p, brx::kTypeFolder, fmFolderIdText(id), brx::IID_IBrxFolder, context);
    if (SUCCEEDED(hr))
        hr = (*folder)->get_Permissions(&permissions->p);
    return SUCCEEDED(hr) && !permissions->p ? E_FAIL : hr;
}

// Looks up by the grantee's key instead of walking the collection. Writing takes a failure as "add
// one" and deleting as "nothing to remove", while reading returns it as an error.
HRESULT fmFindPermission(plat::ComRef<brx::IBrxPermission>* found, brx::IBrxPermissions* permissions,
                         const std::string& key)
{
    plat::ComRef<plat::IDispatch> item;
    HRESULT hr = permissions->get_Item(textArg(key), &item.p);
    if (SUCCEEDED(hr) && item.p)
        hr = item->QueryInterface(brx::IID_IBrxPermission, found->out());
    return SUCCEEDED(hr) && !found->p ? E_FAIL : hr;
}

}  // namespace

// The common way to a library object by type and id. The object is fetched as a dispatch pointer
// and then asked for the wanted interface, whose reference goes to the caller. The output is null
// from the start, so early errors leave no stale pointer.
HRESULT repositoryObjectGet(void** out, LONG type, const std::string& id, const plat::IID& iid, ObjpContext* context)
{
    *out = nullptr;
    if (!context || !context->library)
        return E_FAIL;
    plat::ComRef<plat::IDispatch> got;
    HRESULT hr = context->library->GetObject(type, textArg(id), missingArg(), missingArg(), &got.p);
    if (FAILED(hr) || !got.p)
        return FAILED(hr) ? hr : E_FAIL;
    return got->QueryInterface(iid, out);
}

// ---- Folder access entries (kind 58) ----------------------------------------------------------

HRESULT vyxobjp_FolderAccessObjRead(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    // The record is both question and answer: its folder, grantee name and grantee kind select the
    // permission, whose grantee and level then replace those in the record.
    Operation op(context, "vyxobjp_FolderAccessObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        auto* record = reinterpret_cast<FolderAccess*>(object);
        record->hdr.objType = vyxDmObjTypeFolderAccess;
        record->hdr.libType = vyxLibTypeBrixomDS;
        std::string key;
        LONG type = 0;
        // The key has to be built before anything is copied back, as it comes from the same header
        // that the result overwrites.
        HRESULT hr = fmGranteeKey(&key, &type, *fmGrantee(object));
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxPermissions> permissions;
        plat::ComRef<brx::IBrxPermission> permission;
        if (SUCCEEDED(hr))
            hr = fmFolderPermissions(&folder, &permissions, record->folder, context);
        if (SUCCEEDED(hr))
            hr = fmFindPermission(&permission, permissions.p, key);
        ObjpAccessEntry entry{};
        if (SUCCEEDED(hr))
            hr = vyxobjp_AccessEntryFromPermission(&entry, permission.p);
        if (FAILED(hr))
            return hr;
        // Reached only when every step succeeded, so after an error the grantee and level in the
        // record are still those of the request.
        std::memcpy(fmGrantee(object), &entry.grantee, sizeof entry.grantee);
        *fmLevel(object) = entry.lLevel;
        return S_OK;
    }));
}

HRESULT vyxobjp_FolderAccessObjWrite(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    // Sets the level of an existing permission or adds a new one, so the caller need not know
    // whether the grantee already has access. Writing the same entry twice changes the level twice
    // and adds nothing.
    Operation op(context, "vyxobjp_FolderAccessObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        auto* record = reinterpret_cast<FolderAccess*>(object);
        std::string key;
        LONG type = 0;
        HRESULT hr = fmGranteeKey(&key, &type, *fmGrantee(object));
        const LONG level = *fmLevel(object);
        // The range is checked before the folder is fetched, so a level outside it costs no call
        // to the repository. Both ends are allowed, and the lowest level is stored as an entry
        // like the others rather than removing one.
        if (SUCCEEDED(hr) && (level < brx::kLevelNone || level > brx::kLevelFull))
            hr = E_FAIL;
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxPermissions> permissions;
        if (SUCCEEDED(hr))
            hr = fmFolderPermissions(&folder, &permissions, record->folder, context);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxPermission> permission;
        // Finding goes by the combined key, while adding takes the plain name and the type as
        // separate arguments.
        if (SUCCEEDED(fmFindPermission(&permission, permissions.p, key))) {
            hr = permission->put_Level(level);
        } else {
            BSTR name = plat::bstrFromUtf8(fmText(fmGrantee(object)->achName));
            plat::ComRef<brx::IBrxPermission> added;
            hr = permissions->Add(name, type, level, &added.p);
            plat::SysFreeString(name);
        }
        // The change is made on the folder's permissions and saved with the folder, so the Save
        // belongs to both branches and is left out when the change failed.
        return SUCCEEDED(hr) ? folder->Save(missingArg()) : hr;
    }));
}

HRESULT vyxobjp_FolderAccessObjDelete(ObjectCmd*, DmObj* object, ObjpContext* context, bool)
{
    // Deleting what is not there is a success, so a repeated delete ends like the first. The
    // folder itself must be found, however, and the grantee must be a user or a group.
    Operation op(context, "vyxobjp_FolderAccessObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        auto* record = reinterpret_cast<FolderAccess*>(object);
        std::string key;
        LONG type = 0;
        HRESULT hr = fmGranteeKey(&key, &type, *fmGrantee(object));
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxPermissions> permissions;
        if (SUCCEEDED(hr))
            hr = fmFolderPermissions(&folder, &permissions, record->folder, context);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxPermission> permission;
        if (FAILED(fmFindPermission(&permission, permissions.p, key)))
            return S_OK;   // no permission of that grantee: nothing to delete
        // Removal goes by the same key as the lookup before it, and the folder is saved only if
        // something was removed.
        hr = permissions->Remove(textArg(key));
        return SUCCEEDED(hr) ? folder->Save(missingArg()) : hr;
    }));
}

// ---- Folder members (kind 59) -----------------------------------------------------------------

namespace {

// Fetches both ends of a membership, the folder first; if that fails, the document is not asked
// for. The empty version makes the lookup use the item id alone, since documents are filed here by
// item and not by version.
HRESULT fmMemberObjects(plat::ComRef<brx::IBrxFolder>* folder, plat::ComRef<brx::IBrxDocument>* document,
                        DmObj* object, ObjpContext* context)
{
    auto* member = reinterpret_cast<FolderMember*>(object);
    HRESULT hr = fmGet(&folder->p, brx::kTypeFolder, fmFolderIdText(member->folder), brx::IID_IBrxFolder, context);
    if (SUCCEEDED(hr))
        hr = vyxdocumentp_DocumentObjectGet(&document->p, member->member.id.brixom.achItemId, "", context);
    return hr;
}

std::string fmIdOf(brx::IBrxFolder* folder)
{
    // Cuts the id to ten characters, the form in which it is compared and put into member entries.
    return vyxobjp_FolderIdText(folder).substr(0, kFolderIdTextSize - 1);
}

}  // namespace

HRESULT vyxobjp_FolderMemberObjWrite(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    // Writing a member means filing the document in the folder.
    Operation op(context, "vyxobjp_FolderMemberObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = fmMemberObjects(&folder, &document, object, context);
        if (SUCCEEDED(hr))
            hr = folder->File(document.p);
        // A document that is already in the folder counts as written, so the command can be
        // repeated without an error.
        return hr == brx::BRX_E_ALREADY_FILED ? S_OK : hr;
    }));
}

HRESULT vyxobjp_FolderMemberObjDelete(ObjectCmd*, DmObj* object, ObjpContext* context, bool)
{
    // Takes the document out of this one folder; the document itself is not deleted. Unlike
    // writing, no special result is turned into success here.
    Operation op(context, "vyxobjp_FolderMemberObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = fmMemberObjects(&folder, &document, object, context);
        return SUCCEEDED(hr) ? folder->Unfile(document.p) : hr;
    }));
}

HRESULT vyxobjp_FolderMemberObjRead(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    // A test for membership: it returns S_OK when the document is filed in the folder and E_FAIL
    // when it is not, and leaves the record unchanged. It walks the folders of the document and
    // does not search the folder's contents.
    Operation op(context, "vyxobjp_FolderMemberObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        auto* member = reinterpret_cast<FolderMember*>(object);
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = vyxdocumentp_DocumentObjectGet(&document.p, member->member.id.brixom.achItemId, "", context);
        plat::ComRef<brx::IBrxCollection> folders;
        if (SUCCEEDED(hr))
            hr = document->get_Folders(&folders.p);
        LONG count = 0;
        // Without a collection the count stays 0, and the loop falls through to the same answer as
        // for a document in no folder.
        if (SUCCEEDED(hr) && folders.p)
            hr = folders->get_Count(&count);
        if (FAILED(hr))
            return hr;
        const std::string wanted = fmFolderIdText(member->folder);
        for (LONG i = 1; i <= count; ++i) {
            plat::ComRef<plat::IDispatch> item;
            plat::ComRef<brx::IBrxFolder> folder;
            // A folder that cannot be read is passed over, as one of the others may still be the
            // wanted one.
            if (FAILED(folders->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
                FAILED(item->QueryInterface(brx::IID_IBrxFolder, folder.out())))
                continue;
            if (fmIdOf(folder.p) == wanted)
                return S_OK;
        }
        return E_FAIL;
    }));
}

}  // namespace objp

using namespace objp;

HRESULT vyxobjp_FolderAccessListGet(utlVyxList* accessList, DmObj* search, ObjpContext* context)
{
    // Fills the list with one entry for each permission that could be read and converted. The list
    // is reset before the folder is fetched, so earlier content must be freed by the caller, who
    // also owns the new entries.
    Operation op(context, "vyxobjp_FolderAccessListGet");
    if (!accessList || !search)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        *accessList = {};
        const auto* folderId = reinterpret_cast<const FolderId*>(reinterpret_cast<const BYTE*>(search) + 1840);
        plat::ComRef<brx::IBrxFolder> folder;
        plat::ComRef<brx::IBrxPermissions> permissions;
        HRESULT hr = fmFolderPermissions(&folder, &permissions, *folderId, context);
        LONG count = 0;
        if (SUCCEEDED(hr))
            hr = permissions->get_Count(&count);
        // A folder without permissions gives an empty list and success.
        if (FAILED(hr) || count == 0)
            return hr;
        hr = S_OK;
        for (LONG i = 1; i <= count; ++i) {
            plat::ComRef<plat::IDispatch> item;
            plat::ComRef<brx::IBrxPermission> permission;
            hr = permissions->get_Item(plat::Variant::ofI4(i), &item.p);
            if (SUCCEEDED(hr) && item.p)
                hr = item->QueryInterface(brx::IID_IBrxPermission, permission.out());
            // The entry is built anew in each round, so nothing of the previous grantee can carry
            // over, and it is added only if the permission was converted.
            ObjpAccessEntry entry{};
            if (SUCCEEDED(hr))
                hr = vyxobjp_AccessEntryFromPermission(&entry, permission.p);
            if (SUCCEEDED(hr))
                hr = vyxutil_utlVyxListAdd(accessList, &entry, sizeof entry);
        }
        return hr;
    }));
}

HRESULT vyxobjp_FolderMemberListGet(utlVyxList* memberList, DmObj* search, ObjpContext* context)
{
    // Answers two opposite questions with the same kind of entry, a pair of folder id and item id:
    // which documents are in a folder, or which folders hold a document.
    Operation op(context, "vyxobjp_FolderMemberListGet");
    if (!memberList || !search)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        *memberList = {};
        // Only the low three bits choose the question; higher bits are ignored, so 9 is read as 1.
        // Values other than 0 and 1 are refused further down.
        const LONG mode = objhf::searchHead(search)->lSearchMode & 0x7;
        BYTE* object = reinterpret_cast<BYTE*>(search) + kSearchObjectOffset;
        if (mode == 0) {
            // The documents of the folder, by a document search of its contents.
            const auto* folder = reinterpret_cast<const FolderId*>(object);
            // The inner search record lives in this buffer, which starts zeroed and must outlast
            // every use of contents.
            std::vector<BYTE> bytes(sizeof(VyxSearch));
            DmObj* contents = reinterpret_cast<DmObj*>(bytes.data());
            vyxdmobj_ObjectInitialize(contents, vyxLibTypeBrixomDS, vyxDmObjTypeVyxSearch, nullptr);
            SearchHead* head = objhf::searchHead(contents);
            head->lSearchKind = objhf::kSearchKindDocuments;
            head->lResultKind = 21;
            // The caller's limits are passed on, so the inner search is bound by the same maximum
            // as the member list that was asked for.
            head->dwMaxResults = objhf::searchHead(search)->dwMaxResults;
            head->dwRequested = objhf::searchHead(search)->dwRequested;
            head->lSearchMode = objhf::kDocSearchFolder;
            std::memcpy(objhf::docSearchFolder(contents), folder, sizeof *folder);
            // A search of its own, as the driver's document search would run
            // it: the member list is asked for without a search connection.
            DocSearchResults results{};
            HRESULT hr = context->searchConnection
                             ? vyxobjp_DocSearch(contents, &results, &context->session, context)
                             : vyxobjp_DocSearchOnOwnConnection(contents, &results, context);
            // A failed add ends the loop but does not return, because the results and the inner
            // search still have to be released below.
            for (DWORD r = 0; SUCCEEDED(hr) && r < results.dwNumRows; ++r) {
                const char* id = nullptr;
                vyxdmobj_DocSearchResultsGetDocFieldString(&id, nullptr, r, 0, 0, &results, nullptr);
                FolderMemberEntry entry{};
                vyxutil_utlSafeStrcpy(entry.achLocalFolderId, sizeof entry.achLocalFolderId,
                                      fmFolderIdText(*folder).c_str());
                // A row without an item id still gives an entry, with that field empty.
                vyxutil_utlSafeStrcpy(entry.achItemId, sizeof entry.achItemId, id ? id : "");
                hr = vyxutil_utlVyxListAdd(memberList, &entry, sizeof entry);
            }
            vyxdmobj_DocSearchResultsFree(&results);
            // The folder id in the inner search is a byte copy of the caller's. It is zeroed
            // before the search is freed, so that freeing finds nothing there that still belongs
            // to the caller.
            std::memset(objhf::docSearchFolder(contents), 0, sizeof(FolderId));
            vyxdmobj_ObjectFree(contents);
            return hr;
        }
        if (mode != 1)
            return E_FAIL;
        // In this mode the same place in the search record holds a document id instead of a folder
        // id.
        const auto* id = reinterpret_cast<const DocId*>(object);
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = vyxdocumentp_DocumentObjectGet(&document.p, id->id.brixom.achItemId, "", context);
        plat::ComRef<brx::IBrxCollection> folders;
        if (SUCCEEDED(hr))
            hr = document->get_Folders(&folders.p);
        LONG count = 0;
        // A document that gives no folder collection counts as filed nowhere: the count stays 0
        // and the list is returned empty with success.
        if (SUCCEEDED(hr) && folders.p)
            hr = folders->get_Count(&count);
        if (FAILED(hr))
            return hr;
        for (LONG i = 1; i <= count; ++i) {
            plat::ComRef<plat::IDispatch> item;
            plat::ComRef<brx::IBrxFolder> folder;
            if (FAILED(folders->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
                FAILED(item->QueryInterface(brx::IID_IBrxFolder, folder.out())))
                continue;
            const std::string folderId = fmIdOf(folder.p);
            // Without its folder id an entry would say nothing, so such a folder is left out
            // rather than reported as an error.
            if (folderId.empty())
                continue;
            FolderMemberEntry entry{};
            vyxutil_utlSafeStrcpy(entry.achLocalFolderId, sizeof entry.achLocalFolderId, folderId.c_str());
            vyxutil_utlSafeStrcpy(entry.achItemId, sizeof entry.achItemId, id->id.brixom.achItemId);
            hr = vyxutil_utlVyxListAdd(memberList, &entry, sizeof entry);
            // An entry that cannot be added ends the listing. The entries added before stay in the
            // list, which the caller has to free after an error too.
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }));
}
