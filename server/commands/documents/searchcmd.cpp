// server/commands/documents/searchcmd.cpp — the search command entry: routes
// a search record by its category to the configuration dispatcher or to the
// driver's document search, and turns smart folders and saved searches into
// criteria first.

#include "server/commands/documents/searchcmd.h"

#include "server/commands/documents/cdtws.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include <cstring>
#include <string>

using namespace cdtws;

namespace {

constexpr LONG kCategoryConfiguration = 1;
constexpr LONG kCategoryDocuments = 7;
constexpr LONG kSearchTypeSmartFolder = 0;
constexpr LONG kSearchTypeCriteria = 1;
constexpr DWORD kSmartFolderKind = 1;
constexpr LONG kFetchByCopy = 2;
constexpr std::size_t kTempFolderSize = 261;

// Result kinds of the configuration search by sub-type.
struct SubType {
    DWORD subType;
    LONG resultKind;
};
constexpr SubType kSubTypes[] = {
    {2, 5}, {3, 6}, {4, 8}, {5, 9}, {6, 10}, {7, 7}, {8, 11}, {10, 13}, {11, 14}, {12, 15}, {13, 22},
};

LONG configurationResultKind(const VyxSearch* search)
{
    const DWORD subType = search->dwCriteriaFlags;
    for (const SubType& s : kSubTypes)
        if (s.subType == subType)
            return s.resultKind;
    if (subType == 9 && search->lSubType == 12)
        return 12;
    return search->lSubType == 1 ? 1 : 2;
}

// Folder categories: the result kind and the object kind searched.
struct FolderCategory {
    LONG category;
    LONG resultKind;
    LONG objectKind;
};
constexpr FolderCategory kFolderCategories[] = {
    {8, 16, vyxDmObjTypeFolderLink},
    {9, 18, vyxDmObjTypeFolder},
    {10, 17, vyxDmObjTypeFolderAccess},
    {11, 19, vyxDmObjTypeFolderMember},
};

bool passedToDriver(LONG category)
{
    return (category >= 2 && category <= 6) || category == 13 || (category >= 15 && category <= 22);
}

DmObj* asObject(VyxSearch* search) { return reinterpret_cast<DmObj*>(search); }
const DocId* savedSearchOf(const VyxSearch* search) { return &field<DocId>(search, kSearchSavedSearch); }

bool isEmpty(const DocId* id)
{
    DocId copy = *id;
    return vyxdmobj_DocIdIsEmpty(&copy) != 0;
}

// A configuration search into a list of the result kind, written into result.
HRESULT configurationSearch(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    utlVyxList list{};
    const HRESULT hr = VyxCfgServerSearchCmd(search, &list, driver);
    const VyxSearchListForm* kind = vyxdmobj_SearchListFormOf(search->lSubType);
    if (kind) {
        if (result)
            kind->write(result, &list);
        kind->free(&list);
    }
    return hr;
}

// The search goes to the driver's document search as it stands; the record
// comes back as the driver returns it (with its paging state).
HRESULT driverSearch(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    if (!driver)
        return E_POINTER;
    plat::Variant form;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&form, asObject(search));
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectFree(asObject(search));
    hr = driver->VyxSearch(&form, result);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(asObject(search), &form)))
        CDTWS_ERROR("The search record returned by the driver could not be read");
    return hr;
}

bool isSmartFolderSearch(const VyxSearch* search)
{
    return static_cast<LONG>(search->dwCriteriaFlags & kVyxSearchTypeMask) == kSearchTypeSmartFolder &&
           (field<DWORD>(search, kSearchFolderFlags) & 1) == 0 &&
           (field<DWORD>(search, kSearchFolderKind) & 0x3) == kSmartFolderKind;
}

// Nothing to look for: a Holdfast criteria search without a saved search,
// without criteria and not asked to search without them.
bool searchesNothing(const VyxSearch* search, IVyxDmsLibrary* driver)
{
    return static_cast<LONG>(search->dwCriteriaFlags & kVyxSearchTypeMask) == kSearchTypeCriteria &&
           libraryType(driver) == vyxLibTypeHoldfastMgr && isEmpty(savedSearchOf(search)) &&
           search->criteria.dwNumInList == 0 && search->contents.dwNumInList == 0 &&
           (search->dwLibCriteriaFlags & kSearchOptionWithoutCriteria) == 0;
}

HRESULT documentSearch(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    if (isSmartFolderSearch(search)) {
        VyxSearch* criteria = nullptr;
        const HRESULT hr = vyxcdtws_BuildCriteriaSearchFromSmartFolderSearch(&criteria, search, driver);
        if (FAILED(hr))
            return hr;
        // The criteria search takes the place of the folder search, with its lists.
        vyxdmobj_ObjectFree(asObject(search));
        std::memcpy(search, criteria, sizeof(VyxSearch));
        criteria->criteria = {};
        criteria->contents = {};
        DmObj* spent = asObject(criteria);
        vyxdmobj_ObjectAllocFree(&spent);
    }
    if (searchesNothing(search, driver))
        return S_OK;
    if (!isEmpty(savedSearchOf(search)))
        vyxcdtws_AppendCriteriaFromSavedSearch(search, driver);
    return driverSearch(search, result, driver);
}

// The saved search of a document fetched into folder and read into a search
// record of its own; the file is deleted again.
HRESULT readSavedSearch(VyxSearch* saved, const DocId* document, const char* folder, IVyxDmsLibrary* driver)
{
    DocId id = *document;
    char path[kTempFolderSize] = {};
    VyxErrorBlock error{};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(&error, path, folder, &id, 0, kFetchByCopy, driver);
    if (FAILED(hr))
        return hr;
    hr = vyxdmobj_SavedSearchReadDataFile(asObject(saved), path);
    vyxutil_fileDeleteFile(path);
    return hr;
}

// Both criteria lists of the saved search appended to the search's and, when
// both went in, the saved search's options over the search's.
void appendSaved(VyxSearch* search, const VyxSearch* saved)
{
    const HRESULT first = vyxdmobj_VyxQueryCriteriaListAppendList(&search->criteria, &saved->criteria);
    const HRESULT second = vyxdmobj_VyxQueryCriteriaListAppendList(&search->contents, &saved->contents);
    if (SUCCEEDED(first) && SUCCEEDED(second))
        std::memcpy(&field<BYTE>(search, kSearchOptions), &field<BYTE>(saved, kSearchOptions), kSearchOptionsSize);
}

struct SavedSearchRecord {
    DmObj* object = nullptr;
    explicit SavedSearchRecord(LONG libType)
    {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeVyxSearch, nullptr)))
            object = nullptr;
    }
    ~SavedSearchRecord() { vyxdmobj_ObjectAllocFree(&object); }
    SavedSearchRecord(const SavedSearchRecord&) = delete;
    SavedSearchRecord& operator=(const SavedSearchRecord&) = delete;
    VyxSearch* get() const { return reinterpret_cast<VyxSearch*>(object); }
};

// A server working folder for the fetched files, deleted with them.
struct ServerFolder {
    char path[kTempFolderSize] = {};
    HRESULT hr = vyxcduts_createServerTempDir(path, sizeof path, ownModule());
    ~ServerFolder()
    {
        if (SUCCEEDED(hr) && path[0])
            vyxutil_fileDeleteDirAndAllFiles(path);
    }
};

} // namespace

namespace {

HRESULT runSearch(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    const LONG category = search->lSearchType;
    if (category == kCategoryConfiguration) {
        search->lSubType = configurationResultKind(search);
        return configurationSearch(search, result, driver);
    }
    for (const FolderCategory& folder : kFolderCategories) {
        if (folder.category == category) {
            search->lSubType = folder.resultKind;
            search->lObjKind = folder.objectKind;
            return configurationSearch(search, result, driver);
        }
    }
    if (passedToDriver(category))
        return driverSearch(search, result, driver);
    if (category == kCategoryDocuments)
        return documentSearch(search, result, driver);
    CDTWS_ERROR("The search category is not handled");
    return E_FAIL;
}

} // namespace

HRESULT vyxcdtws_vyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "VyxDmCmdServerVyxSearchCmd");
    const HRESULT hr = search ? runSearch(search, result, driver) : E_FAIL;
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_BuildCriteriaSearchFromSmartFolderSearch(VyxSearch** criteriaSearch, const VyxSearch* search,
                                                         IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_BuildCriteriaSearchFromSmartFolderSearch");
    if (!criteriaSearch || !search) {
        timing.end(E_POINTER);
        return E_POINTER;
    }
    *criteriaSearch = nullptr;
    DmObj* copy = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&copy, search->hdr.libType, vyxDmObjTypeVyxSearch, nullptr);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    // A folder search holds no lists of its own: its bytes are the whole record.
    std::memcpy(copy, search, sizeof(VyxSearch));
    auto* built = reinterpret_cast<VyxSearch*>(copy);
    built->dwCriteriaFlags = (built->dwCriteriaFlags & ~kVyxSearchTypeMask) | kVyxSearchCriteriaFlags;
    std::memset(&field<BYTE>(built, kSearchFolderFlags), 0, kSearchClearedByCriteria);
    {
        ServerFolder folder;
        hr = folder.hr;
        if (SUCCEEDED(hr)) {
            const auto& path = field<FolderLink>(search, kSearchFolderPath);
            vyxcdtws_BuildSmartFolderCriteria(&path, path.lNodeCount - 1, built, folder.path, driver);
        }
    }
    if (FAILED(hr)) {
        vyxdmobj_ObjectAllocFree(&copy);
        timing.end(hr);
        return hr;
    }
    *criteriaSearch = built;
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_BuildSmartFolderCriteria(const FolderLink* path, LONG index, VyxSearch* criteria,
                                         const char* tempFolder, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_BuildSmartFolderCriteria");
    if (!path || !criteria || index < 0 || index >= path->lNodeCount || index >= kFolderLinkMaxNodes) {
        timing.end(S_OK);
        return S_OK;
    }
    const FolderId& node = path->aNodes[index];
    if (vyxdmobj_FolderIdIsRoot(&node)) {
        timing.end(S_OK);
        return S_OK;
    }
    const LONG libType = libraryType(driver);
    const DWORD kind = field<DWORD>(&node, 4) & 0x3;
    bool smart = false;
    switch (libType) {
    case vyxLibTypeBrixomDS:
        if (kind == 0) {
            // A plain folder names the folder to search in.
            const char* id = (node.dwFlags & kFolderIdRepository) ? node.achRepositoryId : node.achLocalId;
            char* searchIn = &field<char>(criteria, kSearchOptions);
            std::memset(searchIn, 0, sizeof node.achLocalId);
            std::strncpy(searchIn, id, sizeof node.achLocalId - 1);
        } else {
            smart = true;
        }
        break;
    case vyxLibTypeVelcorDoc: smart = (node.dwFlags & kFolderIdRepository) == 0 && kind == kSmartFolderKind; break;
    case vyxLibTypeHoldfastMgr: smart = true; break;
    default: break;
    }
    HRESULT last = S_OK;
    if (smart) {
        DmObj* object = nullptr;
        last = vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeFolder, nullptr);
        if (SUCCEEDED(last)) {
            auto* folder = reinterpret_cast<FolderCfg*>(object);
            field<FolderId>(folder, offsetof(FolderCfg, dwOptions)) = node;
            vyxutil_utlSafeStrcpy(folder->hdr.achName, sizeof folder->hdr.achName, node.achLocalId);
            last = vyxcduts_cfgRead(object, driver, 0);
            if (SUCCEEDED(last) && !isEmpty(&folder->document)) {
                if (folder->dwDocFlags & 1)
                    vyxcdtws_BuildSmartFolderCriteria(path, index - 1, criteria, tempFolder, driver);
                SavedSearchRecord saved(libType);
                last = saved.get() ? readSavedSearch(saved.get(), &folder->document, tempFolder, driver) : E_OUTOFMEMORY;
                if (SUCCEEDED(last))
                    appendSaved(criteria, saved.get());
            }
            vyxdmobj_ObjectAllocFree(&object);
        }
    }
    timing.end(last);
    return S_OK;
}

HRESULT vyxcdtws_AppendCriteriaFromSavedSearch(VyxSearch* search, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_AppendCriteriaFromSavedSearch");
    if (!search || isEmpty(savedSearchOf(search))) {
        timing.end(E_FAIL);
        return E_FAIL;
    }
    // A search that already carries conditions got them by loading the saved
    // search it names (and the user may have changed them since): adding the
    // saved ones again would search for them twice, or for both the old and
    // the changed ones. Only a search that names the saved search alone takes
    // its conditions here.
    if (search->criteria.dwNumInList != 0 || search->contents.dwNumInList != 0) {
        timing.end(S_OK);
        return S_OK;
    }
    ServerFolder folder;
    HRESULT hr = folder.hr;
    if (SUCCEEDED(hr)) {
        SavedSearchRecord saved(libraryType(driver));
        hr = saved.get() ? readSavedSearch(saved.get(), savedSearchOf(search), folder.path, driver) : E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            appendSaved(search, saved.get());
    }
    timing.end(hr);
    return hr;
}
