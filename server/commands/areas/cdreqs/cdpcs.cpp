// server/commands/areas/cdreqs/cdpcs.cpp — QanCdPcS, the hold command server:
// places a records hold on each document of the command, or removes every
// hold that a document has. Holds are hold requests (kind 64) handed to the
// configuration dispatcher in this process.

#include "server/commands/areas/cdreqs/cdreqs.h"
#include "server/commands/areas/cdreqs/vyxcdreqs.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/safestring.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include <strings.h>

using namespace cdreqs;

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCdPcS");   // goes with the library when it is unloaded
    return log;
}

#define CDPCS_ERROR(text) ::plat::traceError(traceLog(), "QanCdPcS", __LINE__, (text))

constexpr LONG kHoldCmd = 62;
constexpr LONG kHeldByUser = 4;
constexpr std::size_t kArguments = offsetof(DmCmd, commandData);

// The hold request search of one document: the hold list (7) of the request
// search, selector 4 (by document) with the document id as its criterion.
constexpr std::size_t kSearchResultKind = 504;
constexpr std::size_t kSearchMode = 1840;
constexpr std::size_t kSearchState = 1844;
constexpr std::size_t kSearchDocument = 1920;
constexpr LONG kHoldList = 7;
constexpr LONG kByDocument = 4;
constexpr LONG kMostHolds = 1000;

// A hold request list entry (920 bytes).
constexpr std::size_t kEntrySize = 920;
constexpr std::size_t kEntryUser = 0;
constexpr std::size_t kEntryGroup = 65;
constexpr std::size_t kEntryHolderKind = 132;
constexpr std::size_t kEntryHoldName = 136;

void setLong(void* record, std::size_t offset, LONG value) { std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value); }
LONG longAt(const void* record, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

// Fresh records of one document's turn.
struct Turn {
    ObjectPtr command;
    ObjectPtr hold;
    Turn(LONG libType, LONG code)
        : command(makeObject(vyxDmObjTypeCfgCmd, libType)), hold(makeObject(vyxDmObjTypeHoldRequest, libType))
    {
        if (command)
            setLong(command.get(), kCfgCmdOperation, code);
    }
    HoldRequest* request() const { return reinterpret_cast<HoldRequest*>(hold.get()); }
    HRESULT run(IVyxDmsLibrary* driver) const
    {
        if (!command || !hold)
            return E_OUTOFMEMORY;
        return VyxCfgServerObjectCmd(reinterpret_cast<CfgCmd*>(command.get()), hold.get(), driver);
    }
};

// vyxcdpcs_processDeleteDocHolds: every hold request of the document is
// deleted; the search's result is returned. A hold is filed under the user
// who placed it: a login that is no administrator of the library removes
// only its own, as through a configuration command of its own, and *refused
// says whether another's was kept.
HRESULT vyxcdpcs_processDeleteDocHolds(const DocId* docId, LONG libType, IVyxDmsLibrary* driver, bool* refused)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, libType);
    if (!search)
        return E_OUTOFMEMORY;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    s->lSearchType = 1;
    setLong(s, kSearchResultKind, kHoldList);
    s->lObjKind = vyxDmObjTypeHoldRequest;
    s->lLimit2 = kMostHolds;
    setLong(s, kSearchMode, kHoldList);
    setLong(s, kSearchState, kByDocument);
    std::memcpy(reinterpret_cast<BYTE*>(s) + kSearchDocument, docId, sizeof(DocId));
    utlVyxList found{};
    const HRESULT hr = VyxCfgServerSearchCmd(s, &found, driver);
    if (SUCCEEDED(hr)) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, kEntrySize); ++i) {
            const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, kEntrySize));
            Turn turn(libType, vyxDmCfgCmdDelete);
            if (!turn.hold)
                break;
            HoldRequest* hold = turn.request();
            hold->docId = *docId;
            vyxutil_utlSafeStrcpy(hold->achHoldName, sizeof hold->achHoldName,
                                  reinterpret_cast<const char*>(entry + kEntryHoldName));
            hold->lHoldType = longAt(entry, kEntryHolderKind);
            vyxutil_utlSafeStrcpy(hold->achHoldText4, sizeof hold->achHoldText4,
                                  reinterpret_cast<const char*>(entry + kEntryUser));
            vyxutil_utlSafeStrcpy(hold->achHoldText5, sizeof hold->achHoldText5,
                                  reinterpret_cast<const char*>(entry + kEntryGroup));
            if (FAILED(vyxcfgs_ObjectChangeAllowedForLogin(turn.hold.get(), driver))) {
                *refused = true;
                continue;
            }
            turn.run(driver);
        }
    }
    vyxdmobj_HoldRequestObjectListFree(&found);
    return hr;
}

// vyxcdpcs_processHoldDocIdList.
HRESULT vyxcdpcs_processHoldDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    if (!cmd) {
        CDPCS_ERROR("Function argument pDmCmd is NULL");
        return E_FAIL;
    }
    if (!docIds) {
        CDPCS_ERROR("Function argument pDocIdList is NULL");
        return E_FAIL;
    }
    const LONG libType = libraryTypeOf(driver);
    const BYTE* arguments = reinterpret_cast<const BYTE*>(cmd) + kArguments;
    char holdName[kNameSize] = {};
    vyxutil_utlSafeStrcpy(holdName, sizeof holdName, reinterpret_cast<const char*>(arguments + kCdPcsHoldName));
    const LONG action = longAt(arguments, kCdPcsHoldAction);

    HRESULT first = S_OK;
    for (DWORD i = 0; i < docIdCount(docIds); ++i) {
        DocId* id = docIdAt(docIds, i);
        if (action == kCdPcsHoldRemove) {
            bool refused = false;
            vyxcdpcs_processDeleteDocHolds(id, libType, driver, &refused);
            if (refused) {
                setResult(id, E_ACCESSDENIED);
                CDPCS_ERROR("A hold another user placed was kept: only an administrator of the library removes it.");
                if (SUCCEEDED(first))
                    first = E_ACCESSDENIED;
            }
            continue;
        }
        if (action != kCdPcsHoldPlace)
            continue;
        Turn turn(libType, vyxDmCfgCmdNew);
        HRESULT status = turn.hold ? fileUnderSessionUser(turn.hold.get(), driver) : E_OUTOFMEMORY;
        if (SUCCEEDED(status)) {
            HoldRequest* hold = turn.request();
            hold->lHoldType = kHeldByUser;
            vyxutil_utlSafeStrcpy(hold->achHoldName, sizeof hold->achHoldName, holdName);
            hold->docId = *id;
            status = turn.run(driver);
        }
        if (status != S_OK) {
            setResult(id, status);
            CDPCS_ERROR("iStatus != vyxSuccess");
            CDPCS_ERROR("bHasErrors = true");
            if (SUCCEEDED(first))
                first = FAILED(status) ? status : E_FAIL;
        }
    }
    return first;
}

}  // namespace

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerDocIdCmd");
    if (!cmd || cmd->cmdId != kHoldCmd)
        return E_FAIL;
    try {
        return vyxcdpcs_processHoldDocIdList(cmd, docIds, extra, driver);
    } catch (...) {
        CDPCS_ERROR("Exception while processing holds.");
        return E_FAIL;
    }
}
