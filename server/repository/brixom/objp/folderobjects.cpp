// server/repository/brixom/objp/folderobjects.cpp — folder configuration
// objects (kind 7) kept on the repository folder's own custom object, the
// repository folders behind them, and folder links (kind 57), one custom
// object each.
//
// A folder object names its repository folder by its header name. Its
// folder part is three texts of the record: the folder id (the header
// name's copy, at most 10 characters), the parent folder id (empty for the
// root) and the folder's name; a write of an object without a folder id
// creates the repository folder first.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace objp {

namespace {

constexpr std::size_t kFolderIdChars = 10;

// The stored form of a folder link: the parent path and child texts of its
// key, and its name.
struct FoFolderLinkView {
    BYTE head[940];
    char achParent[kDataObjNameSize];
    char achChild[kDataObjNameSize];
    char achText[65];
};
static_assert(offsetof(FoFolderLinkView, achText) == 1454);
FoFolderLinkView* foLinkView(DataObj* data) { return reinterpret_cast<FoFolderLinkView*>(data); }

template <std::size_t N>
std::string foText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

std::string foDecimal(long value)
{
    char text[24] = {};
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

FolderCfg* foFolder(DmObj* object) { return reinterpret_cast<FolderCfg*>(object); }

// The folder part of a folder object.
std::string foFolderId(const FolderCfg* folder) { return foText(folder->achName).substr(0, kFolderIdChars); }
std::string foParentId(const FolderCfg* folder) { return foText(folder->achText43); }
std::string foFolderName(const FolderCfg* folder) { return foText(folder->achText42); }

bool foIsRootId(const std::string& id) { return id.empty() || strcasecmp(id.c_str(), kFolderRootId) == 0; }

}  // namespace

std::string vyxobjp_FolderIdText(brx::IBrxFolder* folder)
{
    plat::Variant id;
    char text[kFolderIdChars * 8] = {};
    if (!folder || FAILED(folder->get_Id(&id)) || id.vt == plat::VT_NULL || id.vt == plat::VT_EMPTY ||
        FAILED(vyxutil_oleGetStringFromVariant(text, sizeof text, &id)))
        return {};
    return text;
}

HRESULT vyxobjp_BrixomFolderCreate(FolderCfg* folder, ObjpContext* context)
{
    Operation op(context, "vyxobjp_BrixomFolderCreate");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        if (!context || !context->library)
            return E_FAIL;
        const std::string parent = foParentId(folder);
        BSTR name = plat::bstrFromUtf8(foFolderName(folder).c_str());
        plat::ComRef<brx::IBrxFolder> made;
        HRESULT hr = S_OK;
        if (foIsRootId(parent)) {
            plat::ComRef<plat::IDispatch> created;
            hr = context->library->CreateObject(brx::kTypeFolder, textArg(""), missingArg(), &created.p);
            if (SUCCEEDED(hr) && created.p)
                hr = created->QueryInterface(brx::IID_IBrxFolder, made.out());
            else if (SUCCEEDED(hr))
                hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = made->put_Name(name);
        } else {
            plat::ComRef<brx::IBrxFolder> above;
            hr = repositoryObjectGet(reinterpret_cast<void**>(&above.p), brx::kTypeFolder, parent, brx::IID_IBrxFolder,
                                     context);
            if (SUCCEEDED(hr))
                hr = above->CreateSubFolder(name, &made.p);
            if (SUCCEEDED(hr) && !made.p)
                hr = E_FAIL;
        }
        plat::SysFreeString(name);
        if (SUCCEEDED(hr))
            hr = made->Save(missingArg());
        if (FAILED(hr))
            return hr;
        const std::string id = vyxobjp_FolderIdText(made.p);
        if (id.empty() || id.size() > kFolderIdChars)
            return E_FAIL;
        vyxutil_utlSafeStrcpy(folder->achName, sizeof folder->achName, id.c_str());
        return S_OK;
    }));
}

HRESULT vyxobjp_FolderCustomObjectGet(brx::IBrxCustomObject** object, brx::IBrxProperties** properties,
                                      ObjpContext* context, FolderCfg* folder, bool createFolder)
{
    *object = nullptr;
    if (properties)
        *properties = nullptr;
    if (foFolderId(folder).empty()) {
        if (!createFolder)
            return E_INVALIDARG;
        const HRESULT hr = vyxobjp_BrixomFolderCreate(folder, context);
        if (FAILED(hr))
            return hr;
    }
    plat::ComRef<brx::IBrxCustomObject> custom;
    HRESULT hr = repositoryObjectGet(reinterpret_cast<void**>(&custom.p), brx::kTypeCustomObject,
                                     "KELDROPG^VAZUDE^" + foFolderId(folder), brx::IID_IBrxCustomObject, context);
    if (FAILED(hr))
        return hr;
    if (properties) {
        hr = custom->get_Properties(properties);
        if (SUCCEEDED(hr) && !*properties)
            hr = E_FAIL;
        if (FAILED(hr))
            return hr;
    }
    *object = custom.release();
    return S_OK;
}

// ---- Folder configuration objects (kind 7) ----------------------------------------------------

HRESULT vyxobjp_FolderObjWrite(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_FolderObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        FolderCfg* folder = foFolder(object);
        object->hdr.libType = vyxLibTypeBrixomDS;
        object->hdr.lStoreTime = static_cast<LONG>(std::time(nullptr));
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        HRESULT hr = vyxobjp_FolderCustomObjectGet(&custom.p, &props.p, context, folder, true);
        if (FAILED(hr))
            return hr;
        if (!object->hdr.achName[0])
            vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, foFolderId(folder).c_str());
        DataObjPtr data;
        hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        if (!data->pchText.get())
            return S_OK;
        hr = vyxobjp_PropertySetText("brxCustObjString2", foFolderName(folder).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString10", foDecimal(static_cast<long>(object->hdr.dwFlags)).c_str(),
                                         props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString8", foDecimal(object->hdr.lStoreTime).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjText1", data->pchText.get(), props.p);
        if (SUCCEEDED(hr))
            hr = custom->Save();
        return hr;
    }));
}

HRESULT vyxobjp_FolderObjRead(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_FolderObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        FolderCfg* folder = foFolder(object);
        const std::string id = foText(object->hdr.achName).substr(0, kFolderIdChars);
        vyxutil_utlSafeStrcpy(folder->achName, sizeof folder->achName, id.c_str());
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        HRESULT hr = vyxobjp_FolderCustomObjectGet(&custom.p, &props.p, context, folder, false);
        if (FAILED(hr))
            return hr;
        DataObjPtr data;
        hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        if (!data->pchText.get() || data->lTextSize <= 0)
            return S_OK;
        hr = vyxobjp_PropertyGetText(data->pchText.get(), static_cast<std::size_t>(data->lTextSize), "brxCustObjText1",
                                     props.p);
        if (FAILED(hr))
            return hr;
        if (FAILED(vyxobjp_RefillUnderCallersHeader(object, data.get())))
            return E_FAIL;
        folder = foFolder(object);
        char name[sizeof folder->achText42] = {};
        if (SUCCEEDED(vyxobjp_PropertyGetText(name, sizeof name, "brxCustObjString2", props.p)))
            vyxutil_utlSafeStrcpy(folder->achText42, sizeof folder->achText42, name);
        return S_OK;
    }));
}

HRESULT vyxobjp_FolderObjDelete(ObjectCmd*, DmObj* object, ObjpContext* context, bool)
{
    Operation op(context, "vyxobjp_FolderObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        std::string id = foFolderId(foFolder(object));
        if (id.empty())
            id = foText(object->hdr.achName).substr(0, kFolderIdChars);
        plat::ComRef<brx::IBrxFolder> folder;
        HRESULT hr = repositoryObjectGet(reinterpret_cast<void**>(&folder.p), brx::kTypeFolder, id,
                                         brx::IID_IBrxFolder, context);
        return FAILED(hr) ? hr : folder->Delete();
    }));
}

// ---- Folder links (kind 57) -------------------------------------------------------------------

HRESULT vyxobjp_FolderLinkObjWrite(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_FolderLinkObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        const FoFolderLinkView* link = foLinkView(data.get());
        {
            plat::ComRef<brx::IBrxCustomObject> old;
            if (SUCCEEDED(vyxobjp_CustomObjectOpen(&old.p, nullptr, context->library, data->achTypeName, data->achKey,
                                                   false))) {
                hr = old->Delete();
                if (FAILED(hr))
                    return hr;
            }
        }
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, true);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjLongString1", link->achParent, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString1", link->achChild, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString2", link->achText, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
        return hr;
    }));
}

HRESULT vyxobjp_FolderLinkObjRead(ObjectCmd*, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_FolderLinkObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        FoFolderLinkView* link = foLinkView(data.get());
        std::memset(link->achParent, 0, sizeof link->achParent);
        std::memset(link->achChild, 0, sizeof link->achChild);
        std::memset(link->achText, 0, sizeof link->achText);
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, false);
        const auto* record = reinterpret_cast<const FolderLink*>(object);
        const bool root = record->lNodeCount == 1 && strcasecmp(foText(record->aNodes[0].achLocalId).c_str(),
                                                                kFolderRootId) == 0;
        if (FAILED(hr) && root) {
            // The top of the folder tree is made on its first read.
            hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey,
                                          true);
            if (SUCCEEDED(hr))
                hr = vyxobjp_PropertySetText("brxCustObjLongString1", "", props.p);
            if (SUCCEEDED(hr))
                hr = vyxobjp_PropertySetText("brxCustObjString1", kFolderRootId, props.p);
            if (SUCCEEDED(hr))
                hr = vyxobjp_PropertySetText("brxCustObjString2", "", props.p);
            if (SUCCEEDED(hr))
                hr = vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
            if (custom.p)
                custom.release()->Release();
            if (props.p)
                props.release()->Release();
            if (SUCCEEDED(hr))
                hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName,
                                              data->achKey, false);
        }
        if (FAILED(hr))
            return hr;
        vyxobjp_PropertyGetText(link->achParent, sizeof link->achParent, "brxCustObjLongString1", props.p);
        vyxobjp_PropertyGetText(link->achChild, sizeof link->achChild, "brxCustObjString1", props.p);
        vyxobjp_PropertyGetText(link->achText, sizeof link->achText, "brxCustObjString2", props.p);
        return vyxobjp_RefillUnderCallersHeader(object, data.get());
    }));
}

}  // namespace objp
