// A server command library standing in for one of the suite's in the routing
// tests. It answers with its own name in the extra VARIANT (or the search
// result), asks the driver for its library type and, by command id:
//   990: returns E_ACCESSDENIED after writing 0x80041234 into the record
//   991: returns E_ACCESSDENIED and writes nothing
//   anything else: S_OK, each document's result set to its index + 1.

#include "server/commands/dispatch/vyxcmds.h"
#include "interfaces/vyxdms.h"

#include "core/objects/session/docid.h"
#include "platform/bstr.h"

#include <cstring>

namespace {

void answer(VARIANT* where)
{
    if (!where)
        return;
    plat::VariantClear(where);
    where->vt = plat::VT_BSTR;
    where->bstrVal = plat::bstrFromUtf8(QAN_STANDIN_NAME);
}

void askDriver(IVyxDmsLibrary* driver)
{
    LONG type = 0;
    if (driver)
        driver->get_LibraryType(&type);
}

} // namespace

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    answer(extra);
    askDriver(driver);
    BYTE* failure = reinterpret_cast<BYTE*>(cmd) + kDmCmdErrorCode;
    if (cmd->cmdId == 990) {
        const HRESULT own = static_cast<HRESULT>(0x80041234);
        std::memcpy(failure, &own, sizeof own);
        return E_ACCESSDENIED;
    }
    if (cmd->cmdId == 991)
        return E_ACCESSDENIED;
    if (docIds) {
        auto* ids = static_cast<DocId*>(docIds->pArray.get());
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            const HRESULT result = static_cast<HRESULT>(i + 1);
            std::memcpy(ids[i].reserved, &result, sizeof result);
        }
    }
    return S_OK;
}

HRESULT VyxDmCmdServerFolderIdCmd(DmCmd*, utlVyxList*, VARIANT* extra, IVyxDmsLibrary* driver)
{
    answer(extra);
    askDriver(driver);
    return E_FAIL;
}

HRESULT VyxDmCmdServerVyxSearchCmd(VyxSearch*, VARIANT* result, IVyxDmsLibrary* driver)
{
    answer(result);
    askDriver(driver);
    return S_OK;
}
