// server/commands/areas/cdreqs/cdsubmit.cpp — the request submission that the
// print and rendition command servers share.

#include "server/commands/areas/cdreqs/cdreqs.h"

#include "core/objects/records/records.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "interfaces/vyxdms.h"

namespace cdreqs {

namespace {

constexpr LONG kCfgCmdNewObject = 3;
constexpr std::size_t kArguments = offsetof(DmCmd, commandData);

}  // namespace

HRESULT submitRequests(QanTraceLog& log, const RequestCommand& form, DmCmd* cmd, utlVyxList* docIds,
                       IVyxDmsLibrary* driver)
{
    if (!cmd) {
        plat::traceError(log, form.source, __LINE__, "Function argument pDmCmd is NULL");
        return E_FAIL;
    }
    const LONG libType = libraryTypeOf(driver);
    ObjectPtr command = makeObject(vyxDmObjTypeCfgCmd, libType);
    ObjectPtr request = makeObject(form.kind, libType);
    if (!command || !request)
        return E_OUTOFMEMORY;
    std::memcpy(reinterpret_cast<BYTE*>(command.get()) + kCfgCmdOperation, &kCfgCmdNewObject, sizeof kCfgCmdNewObject);

    // The client's template gives the request's own fields; what the request
    // is, whose it is and which library it goes to are the server's.
    const BYTE* arguments = reinterpret_cast<const BYTE*>(cmd) + kArguments;
    const DmObjHeader made = request->hdr;
    std::memcpy(request.get(), arguments, form.templateSize);
    request->hdr.objType = made.objType;
    request->hdr.libType = made.libType;
    request->hdr.version = made.version;
    request->hdr.dwFlags &= ~kDmObjFlagHasFile;
    request->hdr.achFilePath[0] = '\0';
    const HRESULT user = fileUnderSessionUser(request.get(), driver);

    // The user's roles always decide, whatever flag follows the template.
    constexpr LONG kCheckRoles = 1;
    vyxcduts_wipverifyCmdAuthorityByDocIdList(docIds, form.cmdId, kCheckRoles, driver);
    for (DWORD i = 0; docIds && i < docIdCount(docIds); ++i) {
        DocId* id = docIdAt(docIds, i);
        if (resultOf(id) != S_OK)
            continue;
        // The service prints or renders as the library's administrator: a
        // document the login may not read is refused here, before it is queued.
        if (FAILED(vyxcfuts_documentReadAllowed(id, driver))) {
            plat::traceError(log, form.source, __LINE__, "The user may not read the document.");
            setResult(id, E_ACCESSDENIED);
            continue;
        }
        if (FAILED(user)) {
            plat::traceError(log, form.source, __LINE__, "The session's user could not be read.");
            setResult(id, user);
            continue;
        }
        std::memcpy(reinterpret_cast<BYTE*>(request.get()) + kRequestDocId, id, sizeof(DocId));
        // Every request gets a short id of its own.
        request->hdr.achShortId[0] = '\0';
        setResult(id, vyxlbcmd_cmdProcessServiceCfgCmd(request.get(), reinterpret_cast<CfgCmd*>(command.get()), driver));
    }
    return S_OK;
}

}  // namespace cdreqs
