// server/drivers/common/drivertransfer.cpp — the transfers of a driver's
// calls.

#include "server/drivers/common/drivertransfer.h"

#include "server/drivers/common/drivercommon.h"

#include "interfaces/vyxtransfer.h"
#include "server/commands/dispatch/vyxcmds.h"

#include "platform/com.h"
#include "platform/slot.h"

#include <cstdint>

namespace drvcommon {

HRESULT newUpload(IUnknown** upload)
{
    *upload = nullptr;
    IVyxDmsTransferMulti* transfer = nullptr;
    HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer));
    if (SUCCEEDED(hr) && !transfer)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = transfer->CreateWorkingDir();
    if (SUCCEEDED(hr))
        hr = transfer->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(upload));
    if (transfer)
        transfer->Release();
    return hr;
}

HRESULT runDocIdCommand(DmCmd* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer, BSTR uploadFiles,
                        IVyxDmsLibrary* driver)
{
    DocIdList ids;
    if (!isEmpty(docIds)) {
        if (FAILED(vyxdmobj_DocIdListCreateFromVariant(&ids.list, docIds)))
            return E_FAIL;
        plat::VariantClear(docIds);
    }
    IUnknown* lent = *transfer;
    *transfer = nullptr;
    if (!lent && uploadFiles) {
        IVyxDmsTransferMulti* made = nullptr;
        HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&made));
        if (SUCCEEDED(hr) && !made)
            hr = E_FAIL;
        if (FAILED(hr))
            return hr;
        hr = made->SetFileListFromString(uploadFiles);
        if (SUCCEEDED(hr))
            hr = made->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(&lent));
        made->Release();
        if (FAILED(hr))
            return hr;
    }
    auto slot = plat::Slot<IUnknown>::adopt(lent);
    if (lent && slot.empty()) {
        lent->Release();
        return E_OUTOFMEMORY;
    }
    setWordAt(command, kDmCmdTransferSlot, static_cast<LONG>(slot.id()));

    const HRESULT hr = VyxDmCmdServerDocIdCmd(command, &ids.list, extra, driver);

    // What the slot holds now is the download for the caller; an id the
    // dispatcher put there that is not a live transfer is dropped.
    const auto backId = static_cast<std::uint32_t>(wordAt(command, kDmCmdTransferSlot));
    IUnknown* back = backId ? plat::Slot<IUnknown>::fromId(backId).release() : nullptr;
    if (backId != slot.id())
        if (IUnknown* own = slot.release())
            own->Release();
    *transfer = back;
    setWordAt(command, kDmCmdTransferSlot, 0);
    if (docIds) {
        plat::VariantClear(docIds);
        vyxdmobj_DocIdListWriteToVariant(docIds, &ids.list);
    }
    return hr;
}

}  // namespace drvcommon
