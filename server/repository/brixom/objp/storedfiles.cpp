// server/repository/brixom/objp/storedfiles.cpp — files that belong to
// configuration objects, kept as repository documents titled by the object's
// title key, and document lifecycles (kind 56), which are kept as such a file
// only.
//
// Files are added, found and deleted under the administrator connection when
// the library configuration allows one, else under the caller's session. A
// stored file is shared: the library's general group may read and replace it,
// as it may its configuration object, so every user finds the one document
// of a key. Writing a file replaces every document of its key once the new
// one is stored; a lookup takes the first and deletes nothing, since a
// second document of a key may hold what another user stored.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace objp {

namespace {

constexpr LONG kTitleValueSize = 257;
constexpr std::size_t kFilePathSize = 261;
// The add command's access options: the general group (bit 0) at a level
// (bits 1 to 3), the current user (bit 4). A shared file takes the level its
// configuration object's default access gives the group.
constexpr LONG kAddShareWithGeneralGroup = 1;
constexpr LONG kSharedFileLevel = brx::kLevelEdit;
constexpr LONG kAddGrantCurrentUser = 0x10;

// The session that stored files are handled under; an administrator
// connection made here is logged out when it goes.
class FileSession {
public:
    FileSession(ObjpContext* caller, bool useGiven) : caller_(caller)
    {
        if (!useGiven && SUCCEEDED(vyxobjp_GetAdminConnection(&admin_, caller)))
            own_ = true;
    }
    ~FileSession()
    {
        if (own_)
            vyxobjp_SessionLogout(&admin_);
    }
    FileSession(const FileSession&) = delete;
    FileSession& operator=(const FileSession&) = delete;
    ObjpContext* get() { return own_ ? &admin_ : caller_; }

private:
    ObjpContext* caller_;
    ObjpContext admin_{};
    bool own_ = false;
};

// A document command record of code, for library type 2.
class FileCommand {
public:
    explicit FileCommand(LONG code) : bytes_(sizeof(DocCmd))
    {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(bytes_.data()), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd,
                                  nullptr);
        get()->docCmd = code;
        get()->docId.lLibType = vyxLibTypeBrixomDS;
    }
    DocCmd* get() { return reinterpret_cast<DocCmd*>(bytes_.data()); }
    void setItem(const std::string& itemId)
    {
        vyxutil_utlSafeStrcpy(get()->docId.id.brixom.achItemId, sizeof get()->docId.id.brixom.achItemId,
                              itemId.c_str());
    }

private:
    std::vector<BYTE> bytes_;
};

// The item ids of the documents titled by the key, by a document search on
// a connection of their own.
HRESULT fileSearchByTitle(std::vector<std::string>* ids, const std::string& titleKey, ObjpContext* context)
{
    if (!context || !context->library)
        return E_FAIL;
    std::vector<BYTE> bytes(sizeof(VyxSearch));
    DmObj* search = reinterpret_cast<DmObj*>(bytes.data());
    vyxdmobj_ObjectInitialize(search, vyxLibTypeBrixomDS, vyxDmObjTypeVyxSearch, nullptr);
    SearchHead* head = objhf::searchHead(search);
    head->lSearchKind = objhf::kSearchKindDocuments;
    head->lResultKind = 4;
    head->dwMaxResults = 10;
    head->dwRequested = 10;
    DocSearchArea* area = objhf::docSearchArea(search);
    area->lFlags = objhf::kDocSearchCriteria;
    VyxCriteria criterion{};
    vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, "brxName");
    vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, "=");
    vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, titleKey.c_str());
    HRESULT hr = vyxdmobj_VyxQueryCriteriaListAdd(&area->criteria, &criterion);
    if (FAILED(hr)) {
        vyxdmobj_ObjectFree(search);
        return hr;
    }
    DocSearchResults results{};
    hr = vyxobjp_DocSearchOnOwnConnection(search, &results, context);
    for (DWORD r = 0; SUCCEEDED(hr) && r < results.dwNumRows; ++r) {
        const char* id = nullptr;
        vyxdmobj_DocSearchResultsGetDocFieldString(&id, nullptr, r, 0, 0, &results, nullptr);
        if (id && *id)
            ids->push_back(id);
    }
    vyxdmobj_DocSearchResultsFree(&results);
    vyxdmobj_VyxQueryCriteriaListFree(&area->criteria);
    vyxdmobj_ObjectFree(search);
    return hr;
}

HRESULT fileDeleteUnder(const std::string& itemId, ObjpContext* context)
{
    if (itemId.empty())
        return S_OK;
    FileCommand command(vyxDmDocCmdDelete);
    command.setItem(itemId);
    return vyxobjp_DocCmdRun(command.get(), nullptr, context);
}

HRESULT fileItemUnder(std::string* itemId, const std::string& titleKey, ObjpContext* context)
{
    itemId->clear();
    std::vector<std::string> ids;
    const HRESULT hr = fileSearchByTitle(&ids, titleKey, context);
    if (SUCCEEDED(hr) && !ids.empty())
        *itemId = ids.front();
    return hr;
}

}  // namespace

const ObjpRequestFiles* requestFiles(const ObjectCmd* request)
{
    return request ? reinterpret_cast<const ObjpRequestFiles*>(reinterpret_cast<const BYTE*>(request) +
                                                                kObjpRequestFiles)
                   : nullptr;
}

bool objectFileTravels(const ObjectCmd* request, const DmObj* object)
{
    const ObjpRequestFiles* files = requestFiles(request);
    if (!files || !(files->dwFlags & 1u) || !(object->hdr.dwFlags & kDmObjFlagHasFile))
        return false;
    const std::string path(object->hdr.achFilePath, ::strnlen(object->hdr.achFilePath, sizeof object->hdr.achFilePath));
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

HRESULT vyxobjp_TitleKeyBuild(std::string* titleKey, const char* key, LONG kind)
{
    *titleKey = std::string("VyxObject") + kNameJoin;
    if (!key || !*key)
        return S_OK;
    const std::string k = key;
    const std::size_t mark = k.find(kKeyNumber);
    if (mark == std::string::npos) {
        titleKey->clear();
        return E_FAIL;
    }
    const std::string head = k.substr(0, mark);
    if (head == "A" || head == "D" || head == "H" || head == "R") {
        char number[16] = {};
        std::snprintf(number, sizeof number, "%02ld", static_cast<long>(kind));
        *titleKey += std::string(number) + kNameJoin + k.substr(mark + 1);
    } else {
        *titleKey += k;
    }
    return S_OK;
}

HRESULT vyxobjp_VyxFileGetItemIdByTitleKey(std::string* itemId, const std::string& titleKey, bool useGivenSession,
                                           ObjpContext* context)
{
    itemId->clear();
    FileSession files(context, useGivenSession);
    return fileItemUnder(itemId, titleKey, files.get());
}

HRESULT vyxobjp_VyxFileAddByTitleKey(const char* filePath, const std::string& titleKey, bool generalGroup,
                                     bool currentUser, ObjpContext* context)
{
    FileSession files(context, false);
    ObjpContext* under = files.get();
    // The documents the new one replaces go only once it is stored: a failed
    // add leaves the file as it was.
    std::vector<std::string> replaced;
    HRESULT hr = fileSearchByTitle(&replaced, titleKey, under);
    if (FAILED(hr))
        return hr;
    std::vector<BYTE> profileBytes(kDmObjLargestSize);
    DmObj* profile = reinterpret_cast<DmObj*>(profileBytes.data());
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeBrixomDS, vyxDmObjTypeDocProfile, nullptr);
    ProfileAttr title{};
    vyxutil_utlSafeStrcpy(title.achName, sizeof title.achName, "brxName");
    title.lValueSize = kTitleValueSize;
    title.dwFlags = kProfileAttrApply;
    hr = vyxdmobj_ProfileAttrAllocAndAssignString(&title.pchValue, title.lValueSize, titleKey.c_str());
    if (SUCCEEDED(hr)) {
        hr = vyxdmobj_ProfileAttrListAddAttr(profileList(profile, 0), &title);
        if (FAILED(hr))
            vyxdmobj_ProfileAttrFree(&title);
    }
    if (SUCCEEDED(hr)) {
        FileCommand command(vyxDmDocCmdAdd);
        vyxutil_utlSafeStrcpy(command.get()->achFullFileSpec, sizeof command.get()->achFullFileSpec, filePath);
        command.get()->args.lCmdFlags = (generalGroup ? kAddShareWithGeneralGroup | (kSharedFileLevel << 1) : 0) |
                                        (currentUser ? kAddGrantCurrentUser : 0);
        command.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
        hr = vyxobjp_DocCmdRun(command.get(), nullptr, under);
        command.get()->pProfile.release();
    }
    vyxdmobj_DocProfileFree(profile);
    if (SUCCEEDED(hr))
        for (const std::string& old : replaced)
            fileDeleteUnder(old, under);
    return hr;
}

HRESULT vyxobjp_VyxFileFindByTitleKey(std::string* fullPath, const char* targetFolder, const std::string& titleKey,
                                      bool fetch, ObjpContext* context)
{
    fullPath->clear();
    FileSession files(context, false);
    std::string itemId;
    HRESULT hr = fileItemUnder(&itemId, titleKey, files.get());
    if (FAILED(hr))
        return hr;
    if (itemId.empty())
        return E_FAIL;
    if (!fetch)
        return S_OK;
    FileCommand command(vyxDmDocCmdCopy);
    command.setItem(itemId);
    vyxutil_utlSafeStrcpy(command.get()->achWorkingFolder, sizeof command.get()->achWorkingFolder,
                          targetFolder ? targetFolder : "");
    hr = vyxobjp_DocCmdRun(command.get(), nullptr, files.get());
    if (FAILED(hr))
        return hr;
    *fullPath = command.get()->achFullFileSpec;
    return fullPath->empty() ? E_FAIL : S_OK;
}

HRESULT vyxobjp_VyxFileDeleteById(const std::string& itemId, ObjpContext* context)
{
    if (itemId.empty())
        return S_OK;
    FileSession files(context, false);
    return fileDeleteUnder(itemId, files.get());
}

HRESULT vyxobjp_VyxFileDeleteByTitleKey(const std::string& titleKey, ObjpContext* context)
{
    FileSession files(context, false);
    std::vector<std::string> ids;
    HRESULT hr = fileSearchByTitle(&ids, titleKey, files.get());
    for (const std::string& id : ids)
        if (SUCCEEDED(hr))
            hr = fileDeleteUnder(id, files.get());
    return hr;
}

HRESULT vyxobjp_VyxCustomObjectAddFile(const char* filePath, const DataObj* data, ObjpContext* context)
{
    std::string titleKey;
    const HRESULT hr = vyxobjp_TitleKeyBuild(&titleKey, data->achKey, data->hdr.objType);
    return FAILED(hr) ? hr : vyxobjp_VyxFileAddByTitleKey(filePath, titleKey, true, true, context);
}

HRESULT vyxobjp_VyxCustomObjectFindFile(DmObj* object, const char* targetFolder, const DataObj* data, bool fetch,
                                        ObjpContext* context)
{
    object->hdr.dwFlags &= ~kDmObjFlagHasFile;
    std::memset(object->hdr.achFilePath, 0, kFilePathSize);
    std::string titleKey;
    HRESULT hr = vyxobjp_TitleKeyBuild(&titleKey, data->achKey, data->hdr.objType);
    if (FAILED(hr))
        return hr;
    std::string path;
    hr = vyxobjp_VyxFileFindByTitleKey(&path, targetFolder, titleKey, fetch, context);
    if (FAILED(hr))
        return hr;
    vyxutil_utlSafeStrcpy(object->hdr.achFilePath, kFilePathSize, path.c_str());
    if (fetch)
        object->hdr.dwFlags |= kDmObjFlagHasFile;
    return S_OK;
}

HRESULT vyxobjp_ObjectFileFetch(ObjectCmd* request, DmObj* object, const DataObj* data, ObjpContext* context)
{
    const ObjpRequestFiles* files = requestFiles(request);
    if (!files || !(files->dwFlags & 1u) || !(object->hdr.dwFlags & kDmObjFlagHasFile) || !files->achFolder[0])
        return S_OK;
    return vyxobjp_VyxCustomObjectFindFile(object, files->achFolder, data, true, context);
}

// ---- Document lifecycles ----------------------------------------------------------------------

HRESULT vyxobjp_LifeCycleObjWrite(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_LifeCycleObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        hr = vyxobjp_VyxCustomObjectAddFile(object->hdr.achFilePath, data.get(), context);
        return FAILED(hr) ? hr : S_OK;
    }));
}

HRESULT vyxobjp_LifeCycleObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_LifeCycleObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        const ObjpRequestFiles* files = requestFiles(request);
        const bool fetch = files && (files->dwFlags & 1u);
        return vyxobjp_VyxCustomObjectFindFile(object, files ? files->achFolder : "", data.get(), fetch, context);
    }));
}

HRESULT vyxobjp_LifeCycleObjDelete(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context, bool)
{
    Operation op(context, "vyxobjp_LifeCycleObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        std::string titleKey;
        if (SUCCEEDED(vyxobjp_TitleKeyBuild(&titleKey, data->achKey, object->hdr.objType)))
            vyxobjp_VyxFileDeleteByTitleKey(titleKey, context);
        return S_OK;
    }));
}

}  // namespace objp

HRESULT objp::vyxobjp_DocSearchOnOwnConnection(DmObj* search, DocSearchResults* results, ObjpContext* context)
{
    if (!context || !context->library)
        return E_FAIL;
    BSTR name = nullptr;
    HRESULT hr = context->library->get_Name(&name);
    const std::string library = takeText(name);
    BSTR who = nullptr;
    if (SUCCEEDED(hr))
        hr = context->library->get_UserName(&who);
    const std::string user = takeText(who);
    if (FAILED(hr))
        return hr;
    plat::IDispatch* own = nullptr;
    hr = vyxobjp_SearchConnectionOpen(&own, vyxLibTypeBrixomDS, library.c_str(), user.c_str());
    if (SUCCEEDED(hr)) {
        plat::IDispatch* held = context->searchConnection;
        context->searchConnection = own;
        hr = vyxobjp_DocSearch(search, results, &context->session, context);
        context->searchConnection = held;
    }
    vyxobjp_SearchConnectionClose(&own);
    return hr;
}
