// server/commands/documents/delete.cpp — delete (18) and library update (50).
//
// A delete removes the document from the repository first; only once the
// repository has let it go are its lifecycle history, renditions, markups,
// compound-document links, folder memberships and holds tidied away, so that
// a refused delete leaves the document whole. The linked renditions and
// markups are found before the delete: the repository drops the document's
// links with it. A document on hold is kept
// unless the command asks to delete documents on hold too and the user is an
// administrator of the library.

#include "server/commands/documents/docdata.h"
#include "server/commands/documents/renditions.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "core/objects/variants/objvariant.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/drivers/librarylog.h"

#include <functional>

using namespace docdata;

namespace {

inline constexpr std::size_t kDeleteOnHold = kArgs + 12;   // LONG, non-zero: also documents on hold

// The hold search record: a configuration search for hold requests of one document.
inline constexpr std::size_t kSearchCategory = 500;
inline constexpr std::size_t kSearchResultKindField = 504;
inline constexpr std::size_t kSearchPageSize = 1556;
inline constexpr std::size_t kSearchObjKind = 1280;
inline constexpr std::size_t kSearchObjTypeName = 1284;
inline constexpr std::size_t kSearchSubType = 1840;
inline constexpr std::size_t kHoldCriteria = 1844;

// A command record for a follow-up command on the one document.
HRESULT followUp(IVyxDmsLibrary* driver, LONG cmdId, const std::function<void(DmCmd*)>& fill,
                 const std::function<HRESULT(DmCmd*)>& run)
{
    Command follow(driver, cmdId);
    if (!follow)
        return E_OUTOFMEMORY;
    fill(follow.get());
    return run(follow.get());
}

// What follows a delete the repository accepted; linked holds the documents
// that were linked to it as renditions and markups. None of these results
// changes the command's.
void afterDelete(DocId* id, utlVyxList* oneDoc, utlVyxList* linked, VARIANT* extra, IVyxDmsLibrary* driver)
{
    vyxcddochists_lifecycleDelete(id, driver);
    vyxcdtws_docrenditionStandardDelete(kRenditionAll, id, extra, driver);
    vyxcdtws_docrenditionStandardDelete(kRenditionStored, id, extra, driver);
    if (linked->dwNumInList > 0)
        cdtws::deleteLinkedDocuments(linked, extra, driver);
    vyxcdcpdocs_deleteAllCpDocLinksForDocId(id, 1, 1, driver);
    postStep(id, 18, 1, driver);
    followUp(
        driver, 20, [](DmCmd* c) { put<LONG>(c, kArgs, 10); },
        [&](DmCmd* c) { return cdtws::folderassignAccepted(c, oneDoc, driver); });
    followUp(
        driver, 62, [](DmCmd* c) { put<LONG>(c, kArgs + 68, 2); },
        [&](DmCmd* c) { return vyxlbcmd_cmdProcessServiceDocumentCmd(oneDoc, c, driver, 0); });
}

}  // namespace

HRESULT vyxcdtws_processverifyNoHolds(DocId* docId, LONG libType, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_processverifyNoHolds");
    DmObj* search = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&search, libType, vyxDmObjTypeVyxSearch, nullptr);
    if (SUCCEEDED(hr)) {
        put<LONG>(search, kSearchCategory, 1);
        put<LONG>(search, kSearchResultKindField, 7);
        put<LONG>(search, kSearchPageSize, 1);
        put<LONG>(search, kSearchObjKind, vyxDmObjTypeHoldRequest);
        vyxdataobj_DmObjTypeStringFromDmObjType(textAt(search, kSearchObjTypeName), vyxDmObjTypeHoldRequest);
        put<LONG>(search, kSearchSubType, 7);
        put<LONG>(search, kHoldCriteria, 4);
        std::memcpy(reinterpret_cast<BYTE*>(search) + kHoldCriteria + 76, docId, sizeof *docId);
        put<LONG>(search, kHoldCriteria + 980, 0);
        put<LONG>(search, kHoldCriteria + 984, 1);
        put<LONG>(search, kHoldCriteria + 988, 1);
        plat::Variant result;
        hr = VyxDmCmdServerVyxSearchCmd(reinterpret_cast<VyxSearch*>(search), &result, driver);
        utlVyxList holds{};
        if (SUCCEEDED(hr) && result.vt != plat::VT_EMPTY)
            vyxdmobj_HoldRequestObjectListCreateFromVariant(&holds, &result);
        if (SUCCEEDED(hr) && holds.dwNumInList > 0)
            hr = E_FAIL;
        vyxdmobj_HoldRequestObjectListFree(&holds);
    }
    vyxdmobj_ObjectAllocFree(&search);
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_deleteDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_deleteDocIdList");
    HRESULT result = S_OK;
    const LONG libType = libraryType(driver);
    // Holds are passed over only at an administrator's request.
    const bool overrideHolds = cmd && get<LONG>(cmd, kDeleteOnHold) != 0 && vyxcfuts_sessionIsLibraryAdmin(driver);
    if (cmd && get<LONG>(cmd, kDeleteOnHold) != 0 && !overrideHolds)
        CDTWS_ERROR("ERROR: Only an administrator may delete documents on hold");
    auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
    for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
        DocId* id = &ids[i];
        const HRESULT refused = vyxcduts_wipverifyCmdAuthorityByDocId(cmd, id, 18, 1, driver);
        if (refused != S_OK) {
            // Reported like any other refusal: in the id and, first, in the command.
            resultOf(id) = refused;
            if (result == S_OK)
                result = refused;
            continue;
        }
        if (!overrideHolds && vyxcdtws_processverifyNoHolds(id, libType, driver) != S_OK) {
            resultOf(id) = kErrOnHold;
            result = kErrOnHold;
            continue;
        }
        id->lLibType = libType;
        utlVyxList oneDoc{};
        vyxdmobj_DocIdListAddObject(&oneDoc, id);
        utlVyxList linked{};
        cdtws::linkedRenditionsAndMarkups(&linked, *id, extra, driver);
        DocCommand remove(driver, vyxDmDocCmdDelete, id);
        const HRESULT hr = remove ? remove.send() : E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) {
            afterDelete(id, &oneDoc, &linked, extra, driver);
        } else {
            resultOf(id) = hr;
            if (result == S_OK) {
                result = hr;
                remove.copyErrorTo(cmd);
            }
        }
        vyxdmobj_DocIdListFree(&linked);
        vyxdmobj_DocIdListFree(&oneDoc);
    }
    timing.end(result);
    return result;
}

// ---- Library update ---------------------------------------------------------------------

HRESULT vyxcdtws_documentUpdateLibrary(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentUpdateLibrary");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    // The check-in takes the file from the command's transfer only: a
    // client's local path is never read as a server path.
    HRESULT hr = vyxcdtws_checkinByTransfer(cmd, 0, extra, driver);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    char folder[261] = {};
    hr = vyxcduts_createServerTempDir(folder, sizeof folder, cdtws::ownModule());
    // Checked out again; the file fetched is not wanted and goes with the folder.
    char fetched[261] = {};
    DocId* id = &cdtws::currentDocId(cmd);
    if (SUCCEEDED(hr))
        hr = vyxcdtws_documentGetFromLibrary(reinterpret_cast<VyxErrorBlock*>(cmd->errorDesc), fetched, folder, id, 3,
                                             vyxDmDocCmdCheckout, driver);
    if (SUCCEEDED(hr)) {
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, id, cmd->cmdId, 0, driver);
        if (id->dwRowFlags & cdtws::kDocIdLifecycleControl) {
            vyxcdtws_validateDocIdData(id, nullptr, 1, 1, 1, 1, 0, nullptr, driver);
            vyxcdtws_transitionDocId(id, 0, 50, driver);
        }
    }
    if (folder[0])
        vyxutil_fileDeleteDirAndAllFiles(folder);
    timing.end(hr);
    return hr;
}
