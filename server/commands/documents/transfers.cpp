// server/commands/documents/transfers.cpp — server download transfers: a
// multi-file transfer object made in this process, whose working folder
// receives the files a command sends back; the command hands it to the
// driver in its transfer slot and the client downloads the files through it.

#include "server/commands/documents/cdtws.h"

#include "server/drivers/librarylog.h"

#include "platform/bstr.h"
#include "platform/com.h"

#include <cstring>

HRESULT vyxcdtws_transferCreateServerDownload(IVyxDmsTransferMulti** transfer, char* folder, DWORD capacity,
                                              IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transferCreateServerDownload");
    HRESULT hr = E_POINTER;
    if (transfer) {
        *transfer = nullptr;
        hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                    IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(transfer));
        if (FAILED(hr)) {
            *transfer = nullptr;
            CDTWS_ERROR("ERROR: the download transfer object could not be made");
        } else if (FAILED(hr = (*transfer)->CreateWorkingDir())) {
            CDTWS_ERROR("ERROR: the download transfer made no working folder");
        } else {
            plat::Bstr dir;
            hr = (*transfer)->get_WorkingDir(dir.out());
            if (SUCCEEDED(hr)) {
                const std::string path = dir.utf8();
                if (!folder || path.size() >= capacity) {
                    CDTWS_ERROR("ERROR: the working folder of the download transfer is too long");
                    hr = E_FAIL;
                } else {
                    std::memcpy(folder, path.c_str(), path.size() + 1);
                    hr = S_OK;
                }
            }
        }
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_transferAddFile(IVyxDmsTransferMulti* transfer, const char* path, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transferAddFile");
    HRESULT hr = E_POINTER;
    if (transfer && path) {
        plat::Bstr name = plat::Bstr::fromUtf8(path);
        hr = name.get() ? transfer->AddFile(name.get()) : E_OUTOFMEMORY;
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_transferHandBack(DmCmd* cmd, IVyxDmsTransferMulti* transfer)
{
    if (!cmd || !transfer)
        return E_POINTER;
    IUnknown* unknown = nullptr;
    const HRESULT hr = transfer->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr))
        return hr;
    // The driver takes the reference from the slot after the call; what the
    // driver had lent in the slot stays the driver's.
    cdtws::field<plat::Slot<IUnknown>>(cmd, kDmCmdTransferSlot) = plat::Slot<IUnknown>::adopt(unknown);
    return S_OK;
}
