// server/commands/documents/savedsearch.cpp — saved searches kept as library
// documents (commands 26 and 38): a search record loaded from its document,
// or saved back into it as the document's new version.

#include "server/commands/documents/cdxml.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/searchcmd.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/queries/query.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"

#include <cstring>

using namespace cdtws;

namespace {

constexpr LONG kSave = 2;
constexpr LONG kLoad = 3;
// The search kind of a stored search of the Brixom repository.
constexpr LONG kSearchStored = 14;

DocId* savedSearchDocument(VyxSearch* search) { return &field<DocId>(search, kSearchSavedSearch); }

// The search record is stored as the document's new version.
HRESULT save(DmCmd* cmd, VyxSearch* search, const char* folder, VARIANT* extra, IVyxDmsLibrary* driver)
{
    OwnedCmd work(libraryType(driver), kCmdCheckin);
    if (!work)
        return E_OUTOFMEMORY;
    DocId& document = currentDocId(work.get());
    std::memcpy(&document, savedSearchDocument(search), sizeof(DocId));
    char checkedOut[kPathSize] = {};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(work.get()), checkedOut, folder, &document, -1,
                                                 vyxDmDocCmdCheckout, driver);
    if (FAILED(hr)) {
        std::memcpy(cmd->errorDesc, work->errorDesc, sizeof cmd->errorDesc);
        return hr;
    }
    vyxutil_fileDeleteFile(checkedOut);
    char written[kPathSize] = {};
    hr = vyxdmobj_SavedSearchCreateDataFile(written, fileNamePart(checkedOut).c_str(), folder,
                                            reinterpret_cast<const DmObj*>(search));
    if (FAILED(hr))
        return hr;
    vyxutil_utlSafeStrcpy(localFileOf(work.get()), kPathSize, written);
    document.dwRowFlags &= ~kDocIdNoContent;
    hr = vyxcdtws_documentCheckin(work.get(), 1, extra, driver);
    std::memcpy(cmd->errorDesc, work->errorDesc, sizeof cmd->errorDesc);
    return hr;
}

// The saved search of the document read over the search record; the record
// stays as it was when it cannot be read.
HRESULT readInto(VyxSearch* search, const char* path)
{
    DmObj* read = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&read, search->hdr.libType, vyxDmObjTypeVyxSearch, nullptr);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_SavedSearchReadDataFile(read, path);
    if (SUCCEEDED(hr)) {
        DocId document;
        std::memcpy(&document, savedSearchDocument(search), sizeof document);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
        std::memcpy(static_cast<void*>(search), read, sizeof(VyxSearch));
        std::memcpy(savedSearchDocument(search), &document, sizeof document);
        // The lists now belong to the command's record.
        reinterpret_cast<VyxSearch*>(read)->criteria = {};
        reinterpret_cast<VyxSearch*>(read)->contents = {};
    }
    vyxdmobj_ObjectAllocFree(&read);
    return hr;
}

HRESULT load(DmCmd* cmd, VyxSearch* search, const char* folder, IVyxDmsLibrary* driver)
{
    DocId* document = savedSearchDocument(search);
    if (vyxdmobj_DocIdIsVyxSavedSearch(document)) {
        DocId id = *document;
        char copied[kPathSize] = {};
        HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), copied, folder, &id, -1, vyxDmDocCmdCopy,
                                                     driver);
        if (FAILED(hr))
            return hr;
        hr = readInto(search, copied);
        vyxutil_fileDeleteFile(copied);
        return hr;
    }
    if (vyxdmobj_DocIdIsBrixomStoredSearch(document)) {
        search->lSearchType = kSearchStored;
        plat::Variant request, result;
        HRESULT hr = vyxdmobj_ObjectWriteToVariant(&request, reinterpret_cast<DmObj*>(search));
        if (SUCCEEDED(hr))
            hr = driver->VyxSearch(&request, &result);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(search), &result);
        return hr;
    }
    CDTWS_ERROR("The document is not a saved search");
    return E_FAIL;
}

} // namespace

HRESULT vyxcdtws_savedsearchCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_savedsearchCmd", cmd, [&]() -> HRESULT {
        auto* search = reinterpret_cast<VyxSearch*>(cmd->pVyxSearch.get());
        if (!search)
            return E_FAIL;
        const LONG operation = field<LONG>(cmd, kDmCmdArguments);
        if (operation != kSave && operation != kLoad)
            return E_FAIL;
        WorkingFolder folder;
        if (FAILED(folder.hr))
            return folder.hr;
        return operation == kSave ? save(cmd, search, folder.path, extra, driver)
                                  : load(cmd, search, folder.path, driver);
    });
}
