// server/commands/documents/versions.cpp — the version commands: archive (44,
// 49), index of versions (45, 47), make permanent (48, 61), content index
// (223), online limit (227), a new VelcorDoc version without a new file (32)
// and the version history (46). Each sends one document command per
// document through the driver; they differ in the command, its options and
// how the documents' results combine.

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/notyetbuilt.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "server/drivers/librarylog.h"

#include <cstring>
#include <memory>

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

struct ObjectDeleter {
    void operator()(DmObj* object) const { vyxdmobj_ObjectAllocFree(&object); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;

ObjectPtr allocate(LONG libType, LONG kind)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr)))
        return nullptr;
    return ObjectPtr(object);
}

DocCmd* asDocCmd(const ObjectPtr& object) { return reinterpret_cast<DocCmd*>(object.get()); }

LONG libraryTypeOf(IVyxDmsLibrary* driver)
{
    LONG type = 0;
    if (driver)
        driver->get_LibraryType(&type);
    return type;
}

LONG argumentWord(const DmCmd* cmd, std::size_t offset) { return cmd ? field<LONG>(cmd, offset) : 0; }

// Sends the document command through the driver: serialised, its contents
// released, and rebuilt from the driver's answer (a record that cannot be
// rebuilt is left an empty document command).
HRESULT send(DocCmd* command, VARIANT* second, IVyxDmsLibrary* driver)
{
    auto* object = reinterpret_cast<DmObj*>(command);
    const LONG libType = object->hdr.libType;
    plat::Variant answer;
    plat::VariantClear(second);
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&answer, object);
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectFree(object);
    hr = driver->DocCmd(&answer, second);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(object, &answer)))
        vyxdmobj_ObjectInitialize(object, libType, vyxDmObjTypeDocCmd, nullptr);
    return hr;
}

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
    const LONG libType = libraryTypeOf(driver);
    ObjectPtr command = allocate(libType, vyxDmObjTypeDocCmd);
    if (!command) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    HRESULT first = S_OK;
    const DWORD count = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
    for (DWORD i = 0; i < count; ++i) {
        DocCmd* c = asDocCmd(command);
        c->docCmd = code;
        options(c, cmd);
        std::memcpy(&c->docId, vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)), sizeof(DocId));
        plat::Variant second;
        const HRESULT hr = send(c, &second, driver);
        if (FAILED(hr) && SUCCEEDED(first)) {
            first = hr;
            std::memcpy(cmd->errorDesc, c->errorDesc, sizeof cmd->errorDesc);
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
        ObjectPtr command = allocate(cmd->hdr.libType, vyxDmObjTypeDocCmd);
        if (!command)
            hr = E_OUTOFMEMORY;
        const DWORD count = command ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
        for (DWORD i = 0; i < count; ++i) {
            DocCmd* c = asDocCmd(command);
            c->docCmd = vyxDmDocCmdIndex;
            c->lUseIndex = 0;
            c->lIndex = 0;
            std::memcpy(&c->docId, vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)), sizeof(DocId));
            plat::Variant second;
            send(c, &second, driver);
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
    const LONG libType = libraryTypeOf(driver);
    const DWORD count = docIds && driver ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        ObjectPtr command = allocate(libType, vyxDmObjTypeDocCmd);
        if (!command)
            break;
        DocCmd* c = asDocCmd(command);
        c->docCmd = vyxDmDocCmdOnlineLimit;
        c->args.lCmdFlags = argumentWord(cmd, kArgumentWord0);
        field<LONG>(c, kDocCmdFourthOption) = argumentWord(cmd, kArgumentWord1);
        std::memcpy(&c->docId, vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)), sizeof(DocId));
        plat::Variant second;
        send(c, &second, driver);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_velcorDocVersionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_velcorDocVersionDocIdList");
    const LONG libType = libraryTypeOf(driver);
    const DWORD count = cmd && docIds && driver ? vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) : 0;
    const bool newFile = (argumentWord(cmd, kArgumentWord0) & 1) != 0;
    const bool keep = (argumentWord(cmd, kArgumentWord1) & 1) != 0;
    for (DWORD i = 0; i < count; ++i) {
        auto* oldId = static_cast<DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)));
        ObjectPtr command = allocate(libType, vyxDmObjTypeDocCmd);
        if (!command)
            break;
        DocCmd* c = asDocCmd(command);
        c->docCmd = vyxDmDocCmdCheckout;
        c->args.lCmdFlags = 1;
        std::memcpy(&c->docId, oldId, sizeof(DocId));
        plat::Variant second;
        if (FAILED(send(c, &second, driver)))
            continue;
        c->docCmd = vyxDmDocCmdCheckin;
        DWORD flags = 0x8;
        if (newFile)
            flags |= 0x1 | (keep ? 0x4 : 0);
        else
            flags |= 0x2;
        c->args.lCmdFlags = static_cast<LONG>(flags);
        if (FAILED(send(c, &second, driver)))
            continue;
        DocId newId = c->docId;
        notyetbuilt::vyxcdcpdocs_updateToNewDocIdVersion(cmd->errorDesc, &newId, oldId, 1, 1, 1, driver);
        notyetbuilt::vyxcdcpdocs_deleteOrphanedLinks(&newId, driver);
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
    const LONG libType = libraryTypeOf(driver);
    ObjectPtr command = allocate(libType, vyxDmObjTypeDocCmd);
    if (!command) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    DocCmd* c = asDocCmd(command);
    c->docCmd = vyxDmDocCmdVersionHistory;
    c->docId = currentDocId(cmd);
    c->args.lCmdFlags = argumentWord(cmd, kArgumentWord0);
    plat::Variant versions;
    const HRESULT hr = send(c, &versions, driver);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    // The rows of the versions go into the extra VARIANT through the view-data command.
    utlVyxList list{};
    if (SUCCEEDED(vyxdmobj_DocIdListCreateFromVariant(&list, &versions))) {
        ObjectPtr viewData = allocate(libType, vyxDmObjTypeDmCmd);
        if (viewData) {
            auto* view = reinterpret_cast<DmCmd*>(viewData.get());
            view->cmdId = kViewDataCommand;
            std::memcpy(&field<BYTE>(view, kViewDataArguments), &field<BYTE>(cmd, kHistoryArguments),
                        kHistoryArgumentsSize);
            notyetbuilt::vyxcdtws_retrieveDocIdListViewData(view, &list, extra, driver);
        }
    }
    vyxdmobj_DocIdListFree(&list);
    timing.end(hr);
    return hr;
}
