// server/repository/holdfast/objhf/storedfiles.cpp — the item of a stored
// object, and the resource items (VYXResource) that hold the files of
// objects, one file each, found by their title key.
//
// Resource work runs on the administrator connection only when the user holds
// the matching item privilege himself; otherwise it runs on the user's own
// connection and the repository's access lists decide. Title keys are matched
// without regard to case, but a lookup never deletes an item whose key differs
// from another's only in case: only true duplicates (the same key, letter for
// letter) are removed. File names read from items are plain names: a stored
// name that would leave the target folder is refused.

#include "server/repository/holdfast/objhf/storage.h"

#include "server/repository/holdfast/objhf/mimemap.h"

#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace objhf;

namespace {

constexpr const char* kResourceType = "VYXResource";
constexpr const char* kCfgLinkType = "VYXCfgLink";
constexpr int kRetrieveWithContent = 4;
constexpr std::size_t kTitleKeySize = 261;
constexpr const char* kPackageSuffix = "\x05Text";

constexpr const char* kPrivilegeRead = "ItemRead";
constexpr const char* kPrivilegeUpdate = "ItemUpdate";
constexpr const char* kPrivilegeDelete = "ItemDelete";

bool fileExists(const char* path) { return path && path[0] && vyxutil_fileDoesFileExist(path); }

// ASCII letters raised; multibyte sequences kept whole, as the repository
// compares them.
std::string raised(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// True when the user of the connection holds the privilege in his own set.
bool userHolds(HfConnection* connection, const char* privilege)
{
    hf::Connection* own = datastoreOf(connection);
    if (!own)
        return false;
    try {
        auto authorization = own->authorization();
        const auto privileges = authorization.privilegesOfUser(own->userName());
        return std::any_of(privileges.begin(), privileges.end(),
                           [&](const hf::PrivilegeDef& p) { return p.name == privilege; });
    } catch (const hf::Exception&) {
        return false;
    }
}

// The connection that resource work runs on (see the file's head).
HfConnection* resourceConnection(HfConnection* connection, const char* privilege)
{
    if (!connection || connection->lAdminRecord || !connection->adminConnection)
        return connection;
    if (!userHolds(connection, privilege)) {
        plat::traceData(traceLog(), "User lacks the privilege; resource work stays on the user's connection");
        return connection;
    }
    // The administrator log-in reads the library configuration, which may
    // come back here: that inner work stays on the user's connection.
    static thread_local bool loggingIn = false;
    if (loggingIn)
        return connection;
    loggingIn = true;
    const bool admin = SUCCEEDED(vyxobjhf_GetAdminSession(connection));
    loggingIn = false;
    if (admin && datastoreOf(connection->adminConnection))
        return connection->adminConnection;
    return connection;
}

std::string titleKeyOf(const DataObj* stored)
{
    char key[kTitleKeySize] = {};
    if (!stored || FAILED(vyxobjhf_VyxObjFileBuildTitleKey(key, sizeof key, stored->achKey, stored->hdr.objType)))
        return {};
    return key;
}

std::string fileNameOf(const char* path)
{
    char name[261] = {};
    vyxutil_utlParseFileName(name, nullptr, path);
    return name;
}

}  // namespace

// ---- The item of a stored object ------------------------------------------------------------

HRESULT vyxobjhf_VyxObjGet(hf::ItemPtr* item, bool* created, const char* typeName, const char* key, bool create,
                           bool forUpdate, const HfObjectInfo* row, HfConnection* connection)
{
    if (created)
        *created = false;
    nothingStored() = false;
    if (!item || !typeName || !typeName[0] || !key || !key[0] || !row || !row->itemType) {
        OBJHF_FAIL("Invalid parameters");
        return E_FAIL;
    }
    item->reset();
    const LONG update = forUpdate ? 1 : 0;
    // Whether both lookups went well: only then does "nothing found" mean
    // that nothing is stored under the key.
    bool lookedWell = SUCCEEDED(vyxobjhf_VyxObjRetrieveExisting(item, typeName, key, update, row, connection));
    if (!*item && vyxutil_utlStricmp(typeName, kCfgLinkType) != 0)
        lookedWell = SUCCEEDED(vyxobjhf_VyxObjSearchForExisting(item, typeName, key, update, row, connection)) &&
                     lookedWell;
    if (*item)
        return S_OK;
    if (!create) {
        nothingStored() = lookedWell;
        return E_FAIL;
    }
    hf::Connection* repository = datastoreOf(connection);
    HRESULT hr = E_FAIL;
    if (repository)
        hr = OBJHF_GUARDED(connection, [&]() -> HRESULT {
            *item = repository->createItem(row->itemType, static_cast<int>(row->createKind));
            return *item ? S_OK : E_FAIL;
        });
    if (FAILED(hr) || !*item) {
        OBJHF_FAIL("Error creating DDO");
        return E_FAIL;
    }
    if (created)
        *created = true;
    char itemKey[kTitleKeySize] = {};
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(itemKey, sizeof itemKey, typeName, key);
    const plat::Variant value = plat::Variant::ofText(itemKey);
    hr = vyxobjhf_VyxObjPropSetValue(kHfFieldObjKey, &value, *item, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error setting value");
    return hr;
}

HRESULT vyxobjhf_VyxObjDelete(const char* key, const HfObjectInfo* row, HfConnection* connection)
{
    if (!row)
        return E_INVALIDARG;
    char typeName[kDataObjNameSize] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(typeName, row->objType);
    hf::ItemPtr item;
    HRESULT hr = vyxobjhf_VyxObjGet(&item, nullptr, typeName, key, false, true, row, connection);
    if (FAILED(hr) || !item) {
        OBJHF_FAIL("Error getting object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A request's VYXText1 names its document (a reference that may begin
    // with digits), not the flags word: only its text package marker says it
    // has a stored file.
    char flagsText[257] = {};
    if (!vyxobjhf_IsRequestKind(row->objType))
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, flagsText, sizeof flagsText, item, connection);
    char* end = nullptr;
    long flags = std::strtol(flagsText, &end, 10);
    char textData[32] = {};
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldTextData, textData, sizeof textData, item, connection);
    if (std::strcmp(textData, kRequestTextInPackage) == 0) {   // a request's coded text
        end = nullptr;
        flags = kHfFlagTextInFile;
    }
    if (end != flagsText && (flags & (kHfFlagAssociatedFile | kHfFlagTextInFile))) {
        char titleKey[kTitleKeySize] = {};
        if (SUCCEEDED(vyxobjhf_VyxObjFileBuildTitleKey(titleKey, sizeof titleKey, key, row->objType))) {
            vyxobjhf_VyxResourceDeleteFileByTitleKey(titleKey, connection);
            // A text package beside an associated file has a key of its own.
            const DWORD both = kHfFlagAssociatedFile | kHfFlagTextInFile;
            if ((static_cast<DWORD>(flags) & both) == both)
                vyxobjhf_VyxResourceDeleteFileByTitleKey((std::string(titleKey) + kPackageSuffix).c_str(),
                                                         connection);
        }
    }
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        item->del();
        return S_OK;
    });
}

// ---- Resource items ---------------------------------------------------------------------------

HRESULT vyxobjhf_VyxResourceGetByTitleKey(hf::ItemPtr* item, bool* created, const char* titleKey, bool update,
                                          bool content, HfConnection* connection)
{
    if (created)
        *created = false;
    if (!item || !titleKey || !titleKey[0]) {
        OBJHF_FAIL("Invalid parameter - YRLob is NULL or Key is NULL or empty");
        return E_FAIL;
    }
    item->reset();
    // A lookup that finds no resource (and makes none) tells so to its
    // caller's trace (nothingStored); every other outcome clears it.
    nothingStored() = false;
    hf::Connection* repository = datastoreOf(connection);
    if (!repository)
        return E_FAIL;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        std::string wanted(titleKey);
        if (wanted.size() > 256)
            wanted.resize(256);
        const std::string query = std::string("/") + kResourceType + " [UPPER(@VYXObjKey) = " +
                                  hfQueryLiteral(raised(wanted)) + "]";
        const auto found = repository->evaluate(query, hf::kQueryLanguage, {});
        if (!found.empty()) {
            // The item whose key matches letter for letter comes first; true
            // duplicates of the chosen key go, other letter cases stay.
            auto keyOf = [&](const hf::ItemPtr& candidate) {
                const hf::Value v = candidate->attribute("VYXObjKey");
                return v.isNull() ? std::string() : v.asText();
            };
            auto chosen = std::find_if(found.begin(), found.end(),
                                       [&](const hf::ItemPtr& c) { return keyOf(c) == titleKey; });
            if (chosen == found.end())
                chosen = found.begin();
            const std::string chosenKey = keyOf(*chosen);
            for (auto it = found.begin(); it != found.end(); ++it)
                if (it != chosen && keyOf(*it) == chosenKey) {
                    plat::tracef(traceLog(), plat::kTraceData, "Deleting duplicate resource: %s",
                                 (*it)->pid().itemId.c_str());
                    (*it)->del();
                }
            auto fresh = repository->itemFromPid((*chosen)->pid().itemId);
            fresh->retrieve(update ? kRetrieveForUpdate : content ? kRetrieveForRead | kRetrieveWithContent
                                                                  : kRetrieveWithContent);
            *item = fresh;
            return S_OK;
        }
        if (!update) {
            nothingStored() = true;
            return E_FAIL;
        }
        *item = repository->createItem(kResourceType, hf::kSemanticItem);
        if (!*item) {
            OBJHF_FAIL("Error creating DDO");
            return E_FAIL;
        }
        if (created)
            *created = true;
        const plat::Variant value = plat::Variant::ofText(titleKey);
        HRESULT hr = vyxobjhf_VyxObjPropSetValue(kHfFieldObjKey, &value, *item, connection);
        if (FAILED(hr))
            OBJHF_FAIL("Error setting value");
        return hr;
    });
}

HRESULT vyxobjhf_VyxResourceSaveFileByTitleKey(const char* path, const char* titleKey, HfConnection* connection)
{
    if (!fileExists(path)) {
        OBJHF_FAIL("Filespec is empty or file does not exist");
        return E_INVALIDARG;
    }
    HfConnection* work = resourceConnection(connection, kPrivilegeUpdate);
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = vyxobjhf_VyxResourceGetByTitleKey(&item, &created, titleKey, true, true, work);
    if (FAILED(hr) || !item) {
        OBJHF_FAIL("Error getting resource");
        return FAILED(hr) ? hr : E_FAIL;
    }
    const std::string name = fileNameOf(path);
    return OBJHF_GUARDED(work, [&]() -> HRESULT {
        item->setMimeType(vyxobjhf_MimeTypeOrDefault(path, work));
        item->setOriginalName(name);
        // The access list VYXServiceACL comes with the item type.
        const plat::Variant value = plat::Variant::ofText(name);
        if (FAILED(vyxobjhf_VyxObjPropSetValue(kHfFieldText1, &value, item, work))) {
            OBJHF_FAIL("Error setting value");
            return E_FAIL;
        }
        item->setContentFile(path);
        if (created)
            item->add();
        else
            item->update(hf::kUpdateCheckIn);
        return S_OK;
    });
}

HRESULT vyxobjhf_VyxResourceDeleteFileByTitleKey(const char* titleKey, HfConnection* connection)
{
    HfConnection* work = resourceConnection(connection, kPrivilegeDelete);
    hf::ItemPtr item;
    HRESULT hr = vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, titleKey, false, false, work);
    if (FAILED(hr) || !item) {
        // No file stored under the key (a document without a thumbnail, a
        // lifecycle without a history file) leaves nothing to delete: a
        // detail; a lookup that fails is an error.
        OBJHF_LOOKUP_FAIL("Error getting resource");
        return FAILED(hr) ? hr : E_FAIL;
    }
    return OBJHF_GUARDED(work, [&]() -> HRESULT {
        item->del();
        return S_OK;
    });
}

HRESULT vyxobjhf_VyxResourceGetFile(char* path, std::size_t size, const char* folder, const hf::ItemPtr& item,
                                    HfConnection* connection)
{
    if (!path || size == 0 || !item)
        return E_INVALIDARG;
    char name[261] = {};
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, name, sizeof name, item, connection);
    if (!name[0]) {
        OBJHF_FAIL("Filename is empty");
        return E_FAIL;
    }
    if (!plat::isPlainFileName(name)) {
        OBJHF_FAIL("Stored file name is not a plain file name");
        return E_FAIL;
    }
    char target[261] = {};
    if (FAILED(vyxutil_fileBuildPathSpec(target, sizeof target, folder, name)))
        return E_FAIL;
    HRESULT hr = OBJHF_GUARDED(connection, [&]() -> HRESULT {
        item->writeContentToFile(target);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    if (!fileExists(target)) {
        plat::tracef(traceLog(), plat::kTraceError, "File does not exist: %s", target);
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(path, size, target);
    return S_OK;
}

// ---- The stored file of an object ---------------------------------------------------------------

HRESULT vyxobjhf_VyxObjFileFind(bool* found, char* path, std::size_t size, const char* folder,
                                const DataObj* stored, bool fetch, HfConnection* connection)
{
    if (found)
        *found = false;
    if (path && size)
        path[0] = '\0';
    HfConnection* work = resourceConnection(connection, kPrivilegeRead);
    const std::string titleKey = titleKeyOf(stored);
    hf::ItemPtr item;
    HRESULT hr = vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, titleKey.c_str(), false, fetch, work);
    if (FAILED(hr) || !item) {
        OBJHF_FAIL("Error getting resource");
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (!fetch)
        return S_OK;
    hr = vyxobjhf_VyxResourceGetFile(path, size, folder, item, work);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error getting resource file");
        return hr;
    }
    if (found)
        *found = true;
    return S_OK;
}

HRESULT vyxobjhf_VyxObjFileGet(DmObj* object, const char* folder, const DataObj* stored, HfConnection* connection)
{
    if (!object)
        return E_INVALIDARG;
    bool found = false;
    HRESULT hr = vyxobjhf_VyxObjFileFind(&found, object->hdr.achFilePath, sizeof object->hdr.achFilePath, folder,
                                         stored, true, connection);
    if (found)
        object->hdr.dwFlags |= kHfFlagAssociatedFile;
    else
        object->hdr.dwFlags &= ~kHfFlagAssociatedFile;
    return hr;
}

HRESULT vyxobjhf_VyxObjFileSave(const char* path, const DataObj* stored, const HfObjectInfo* /*row*/,
                                HfConnection* connection)
{
    if (!fileExists(path)) {
        OBJHF_FAIL("Invalid parameter - filespec empty or file does not exist");
        return E_INVALIDARG;
    }
    const std::string titleKey = titleKeyOf(stored);
    HRESULT hr = vyxobjhf_VyxResourceSaveFileByTitleKey(path, titleKey.c_str(), connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving file");
    return hr;
}

std::string vyxobjhf_VyxObjPackageTitleKey(const DataObj* stored, DWORD flags)
{
    std::string titleKey = titleKeyOf(stored);
    if (!titleKey.empty() && (flags & kHfFlagAssociatedFile))
        titleKey += kPackageSuffix;
    return titleKey;
}

HRESULT vyxobjhf_VyxObjFileDelete(const DataObj* stored, const HfObjectInfo* /*row*/, HfConnection* connection)
{
    const std::string titleKey = titleKeyOf(stored);
    plat::tracef(traceLog(), plat::kTraceData, "Title key: %s", titleKey.c_str());
    vyxobjhf_VyxResourceDeleteFileByTitleKey(titleKey.c_str(), connection);
    return S_OK;
}

// ---- Document thumbnails ----------------------------------------------------------------------

namespace {

std::string thumbnailKey(const char* itemId)
{
    char key[kTitleKeySize] = {};
    vyxobjhf_ThumbnailBuildKey(key, sizeof key, itemId);
    plat::tracef(traceLog(), plat::kTraceData, "Title key: %s", key);
    return key;
}

}  // namespace

HRESULT vyxobjhf_ThumbnailAdd(const char* path, const char* itemId, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_ThumbnailAdd");
    if (!fileExists(path)) {
        OBJHF_FAIL("File spec is empty, or file does not exist");
        return op.finish(E_INVALIDARG);
    }
    HRESULT hr = vyxobjhf_VyxResourceSaveFileByTitleKey(path, thumbnailKey(itemId).c_str(), connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving file by title key");
    return op.finish(hr);
}

HRESULT vyxobjhf_ThumbnailGet(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_ThumbnailGet");
    if (!command)
        return op.finish(E_INVALIDARG);
    HfConnection* work = resourceConnection(connection, kPrivilegeRead);
    DocId& rendition = command->rendition.renditionDocId;
    rendition.lLibType = vyxLibTypeHoldfastMgr;
    std::memset(&rendition.id.holdfast, 0, sizeof rendition.id.holdfast);
    hf::ItemPtr item;
    HRESULT hr = vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr,
                                                   thumbnailKey(command->docId.id.holdfast.achItemId).c_str(), false,
                                                   true, work);
    if (FAILED(hr) || !item) {
        OBJHF_FAIL("Error getting resource by title key");
        return op.finish(FAILED(hr) ? hr : E_FAIL);
    }
    setText(rendition.id.holdfast.achItemId, item->pid().itemId);
    if (command->rendition.lRenditionOp != kDocRenditionGetWithFile)
        return op.finish(S_OK);
    hr = vyxobjhf_VyxResourceGetFile(command->achFullFileSpec, sizeof command->achFullFileSpec,
                                     command->achWorkingFolder, item, work);
    if (FAILED(hr))
        OBJHF_FAIL("Error getting resource file");
    return op.finish(hr);
}

HRESULT vyxobjhf_ThumbnailDelete(const char* itemId, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_ThumbnailDelete");
    vyxobjhf_VyxResourceDeleteFileByTitleKey(thumbnailKey(itemId).c_str(), connection);
    return op.finish(S_OK);
}
