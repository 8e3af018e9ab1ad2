// server/commands/documents/versions.cpp — the version commands: archive (44,
// 49), index of versions (45, 47), make permanent (48, 61), content index
// (223), online limit (227), a new VelcorDoc version without a new file (32)
// and the version history (46). Each sends one document command per
// document through the driver; they differ in the command, its options and
// how the documents' results combine.

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "server/drivers/librarylog.h"

#include <cstring>

using namespace cdtws;

namespace {

constexpr std::size_t kArgumentArea = 3828;
constexpr std::size_t kArgumentWord0 = kArgumentArea;
constexpr std::size_t kArgumentWord1 = kArgumentArea + 4;
constexpr std::size_t kDocCmdFourthOption = 1948;
constexpr LONG kViewDataCommand = 210;
constexpr std::size_t kViewDataArguments = kArgumentArea + 68;   // receives the history's arguments
constexpr std::size_t kHistoryArguments = kArgumentArea + 4;
constexpr std::size_t kHistoryArgumentsSize = kDocCmdArgsSize;
static_assert(kViewDataArguments + kHistoryArgumentsSize == offsetof(DmCmd, errorDesc));

LONG argumentWord(const DmCmd* cmd, std::size_t offset) { return cmd ? field<LONG>(cmd, offset) : 0; }

const DocId* listed(utlVyxList* docIds, DWORD i) { return static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId))); }

// Archive, index of versions and make permanent: one command for every
// document; the first failure is the result and its error block is kept,
// and the later documents are still tried.
HRESULT everyDocumentFirstFailure(const char* name, DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver,
                                  LONG code, void (*options)(DocCmd*, const DmCmd*))
{
    qan::LibraryLogTiming timing(driver, name);
    if (!cmd || !docIds || !driver) {
        timing.end(S_OK);
        return S_OK;
    }
    DocCommand command(driver, code);
    if (!command) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    HRESULT first = S_OK;
    const DWORD count = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
    for (DWORD i = 0; i < count; ++i) {
        command->docCmd = code;
        options(command.get(), cmd);
        command->docId = *listed(docIds, i);
        plat::Variant second;
        const HRESULT hr = command.send(&second);
        if (FAILED(hr) && SUCCEEDED(first)) {
            first = hr;
            command.copyErrorTo(cmd);
        }
    }
    timing.end(first);
    return first;
}

} // namespace

HRESULT vyxcdtws_versionarchiveDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return everyDocumentFirstFailure("vyxcdtws_versionarchiveDocIdList", cmd, docIds, driver, vyxDmDocCmdArchive,
                                     [](DocCmd* c, const DmCmd* command) {
                                         c->args.lCmdFlags = command->cmdId == 44 ? 1 : 0;
                                     });
}

HRESULT vyxcdtws_versionindexDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return everyDocumentFirstFailure("vyxcdtws_versionindexDocIdList", cmd, docIds, driver, vyxDmDocCmdIndex,
                                     [](DocCmd* c, const DmCmd* command) {
                                         c->lUseIndex = 1;
                                         c->lIndex = command->cmdId == 47 ? 1 : 0;
                                     });
}

HRESULT vyxcdtws_versionpermanentDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return everyDocumentFirstFailure("vyxcdtws_versionpermanentDocIdList", cmd, docIds, driver,
                                     vyxDmDocCmdMakePermanent, [](DocCmd* c, const DmCmd* command) {
                                         c->args.lCmdFlags = command->cmdId == 48 ? 1 : 0;
                                     });
}

HRESULT vyxcdtws_indexDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_indexDocIdList");
    HRESULT hr = S_OK;
    if (!cmd)
        hr = kNoCommandRecord;
    else if (!docIds)
        hr = kNoIdList;
    else if (driver) {
        // The content index is asked of every document; what each answers is not looked at.
        const DWORD count = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
        for (DWORD i = 0; i < count; ++i) {
            DocCommand command(driver, vyxDmDocCmdIndex, listed(docIds, i));
            plat::Variant second;
            command.send(&second);
        }
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_onlinelimitDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_onlinelimitDocIdList");
    if (!cmd) {
        timing.end(kNoCommandRecord);
        return S_OK;
    }
    const DWORD count = docIds && driver ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        DocCommand command(driver, vyxDmDocCmdOnlineLimit, listed(docIds, i));
        if (!command)
            break;
        command->args.lCmdFlags = argumentWord(cmd, kArgumentWord0);
        field<LONG>(command.get(), kDocCmdFourthOption) = argumentWord(cmd, kArgumentWord1);
        plat::Variant second;
        command.send(&second);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_velcorDocVersionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_velcorDocVersionDocIdList");
    const DWORD count = cmd && docIds && driver ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    const bool newFile = (argumentWord(cmd, kArgumentWord0) & 1) != 0;
    const bool keep = (argumentWord(cmd, kArgumentWord1) & 1) != 0;
    for (DWORD i = 0; i < count; ++i) {
        DocId oldId = *listed(docIds, i);
        DocCommand command(driver, vyxDmDocCmdCheckout, &oldId);
        if (!command)
            break;
        command->args.lCmdFlags = 1;
        plat::Variant second;
        if (FAILED(command.send(&second)))
            continue;
        command->docCmd = vyxDmDocCmdCheckin;
        DWORD flags = 0x8;
        if (newFile)
            flags |= 0x1 | (keep ? 0x4 : 0);
        else
            flags |= 0x2;
        command->args.lCmdFlags = static_cast<LONG>(flags);
        plat::VariantClear(&second);
        if (FAILED(command.send(&second)))
            continue;
        DocId newId = command->docId;
        vyxcdcpdocs_updateToNewDocIdVersion(reinterpret_cast<VyxErrorBlock*>(cmd->errorDesc), &newId, &oldId, 1, 1, 1,
                                            driver);
        vyxcdcpdocs_deleteOrphanedLinks(&newId, driver);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_versionHistory(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_versionHistory");
    if (!cmd || !driver) {
        const HRESULT hr = !cmd ? kNoCommandRecord : E_POINTER;
        timing.end(hr);
        return hr;
    }
    DocCommand command(driver, vyxDmDocCmdVersionHistory, &currentDocId(cmd));
    if (!command) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    command->args.lCmdFlags = argumentWord(cmd, kArgumentWord0);
    plat::Variant versions;
    const HRESULT hr = command.send(&versions);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    // The rows of the versions go into the extra VARIANT through the view-data command.
    utlVyxList list{};
    if (SUCCEEDED(vyxdmobj_DocIdListCreateFromVariant(&list, &versions))) {
        DmObj* object = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, libraryType(driver), vyxDmObjTypeDmCmd, nullptr))) {
            auto* view = reinterpret_cast<DmCmd*>(object);
            view->cmdId = kViewDataCommand;
            std::memcpy(&field<BYTE>(view, kViewDataArguments), &field<BYTE>(cmd, kHistoryArguments),
                        kHistoryArgumentsSize);
            vyxcdtws_retrieveDocIdListViewData(view, &list, extra, driver);
            vyxdmobj_ObjectAllocFree(&object);
        }
    }
    vyxdmobj_DocIdListFree(&list);
    timing.end(hr);
    return hr;
}
