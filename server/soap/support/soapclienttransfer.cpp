// server/soap/support/soapclienttransfer.cpp — the SOAP client transfer: a
// multi-file transfer with a local working folder that answers IsLocal true.
// Its list and folder are kept by a multi-file transfer of the transfer
// component, which confines deletions and expansions to its own working
// folders; the copying operations of the other side are not offered.
#include "server/soap/support/soapsupport.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "platform/errorinfo.h"
#include "interfaces/vyxtransfertable.h"

#include <unistd.h>

namespace qansoap {

namespace {

// Whether path is a file in a working folder beside folder (a working folder
// of the transfer component, with its trailing '/'): a set packed by another
// transfer, which nothing changes once it is there.
bool isBesideWorkingFolder(const std::string& path, const std::string& folder)
{
    const std::size_t cut = folder.size() < 2 ? std::string::npos : folder.rfind('/', folder.size() - 2);
    if (cut == std::string::npos || path.size() <= cut + 1 || path.compare(0, cut + 1, folder, 0, cut + 1) != 0)
        return false;
    const std::string_view rest = std::string_view(path).substr(cut + 1);
    const std::size_t slash = rest.find('/');
    return slash != 0 && slash != std::string_view::npos && slash + 1 < rest.size() &&
           rest.find('/', slash + 1) == std::string_view::npos && rest.find("..") == std::string_view::npos;
}

// Puts a copy of source at target in folder; target must not exist. A file
// of a working folder beside gets a second name (no bytes copied, no new
// file made); any other is copied.
DWORD copyIntoWorkingFolder(const std::string& source, const std::string& target, const std::string& folder)
{
    if (isBesideWorkingFolder(source, folder) && ::link(source.c_str(), target.c_str()) == 0)
        return 0;
    return plat::copyFile(source, target, true);   // and its errors, an existing target among them
}

class SoapClientTransfer : public plat::DualDispatch<IVyxDmsTransferMulti, vyxTransferMultiDispatchTable>,
                           public plat::ISupportErrorInfo {
public:
    // Takes over the reference to inner.
    explicit SoapClientTransfer(IVyxDmsTransferMulti* inner) : inner_(inner) {}
    ~SoapClientTransfer()
    {
        inner_->FreeAll();
        inner_->Release();
    }
    SoapClientTransfer(const SoapClientTransfer&) = delete;
    SoapClientTransfer& operator=(const SoapClientTransfer&) = delete;

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsTransferMulti, static_cast<IVyxDmsTransferMulti*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsTransferMulti*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == IID_IVyxDmsTransferMulti ? S_OK : S_FALSE;
    }

    // A file from outside the working folder is copied into it first: an
    // uploading transfer hands over a set packed in its own folder, which
    // goes with that transfer, before this one is sent.
    HRESULT AddFile(BSTR fileName) override
    {
        if (plat::SysStringLen(fileName) == 0)
            return inner_->AddFile(fileName);
        plat::Bstr folderText;
        if (FAILED(inner_->get_WorkingDir(folderText.out())) || plat::SysStringLen(folderText.get()) == 0)
            return inner_->AddFile(fileName);
        std::string folder = plat::bstrToUtf8(folderText.get());
        if (folder.back() != '/')
            folder += '/';
        const std::string path = plat::bstrToUtf8(fileName);
        if (path.compare(0, folder.size(), folder) == 0)
            return inner_->AddFile(fileName);
        const std::size_t slash = path.find_last_of('/');
        const std::string copy = folder + (slash == std::string::npos ? path : path.substr(slash + 1));
        if (const DWORD error = copyIntoWorkingFolder(path, copy, folder); error != 0)
            return plat::hresultFromWin32(error);
        const plat::Bstr copied = plat::Bstr::fromUtf8(copy);
        return inner_->AddFile(copied.get());
    }
    HRESULT UploadFiles(IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreateWorkingDir() override { return inner_->CreateWorkingDir(); }
    HRESULT CreateUpload(BSTR, IUnknown** transfer) override { return notOffered(transfer); }
    HRESULT DownloadFiles(IUnknown*, BSTR) override { return E_NOTIMPL; }
    HRESULT CreateDownload(VARIANT, IUnknown** transfer) override { return notOffered(transfer); }
    HRESULT get_NumFiles(SHORT* count) override { return inner_->get_NumFiles(count); }
    HRESULT GetFileName(BSTR* fileName, SHORT index) override { return inner_->GetFileName(fileName, index); }
    HRESULT get_WorkingDir(BSTR* folder) override { return inner_->get_WorkingDir(folder); }
    HRESULT GetStringFromFileList(BSTR* fileList) override { return inner_->GetStringFromFileList(fileList); }
    HRESULT SetFileListFromString(BSTR fileList) override { return inner_->SetFileListFromString(fileList); }
    HRESULT FreeAll() override { return inner_->FreeAll(); }
    HRESULT FreeFileName(BSTR fileName) override { return inner_->FreeFileName(fileName); }
    HRESULT DownloadFile(IUnknown*, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_AutoCompressThreshold(LONG* thresholdK) override { return inner_->get_AutoCompressThreshold(thresholdK); }
    HRESULT put_AutoCompressThreshold(LONG thresholdK) override { return inner_->put_AutoCompressThreshold(thresholdK); }
    HRESULT get_TotalFileListSize(LONG* sizeK) override { return inner_->get_TotalFileListSize(sizeK); }
    HRESULT CreateCompressedFileSetDownload(IUnknown** transfer) override { return notOffered(transfer); }
    HRESULT CreateCompressedFileSetUpload(IUnknown** transfer, BSTR* fileName) override
    {
        if (fileName)
            *fileName = nullptr;
        return notOffered(transfer);
    }
    HRESULT CompressedFileSetExpand(BSTR fileName) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        return inner_->CompressedFileSetExpand(fileName);
    }
    HRESULT get_IsLocal(VARIANT_BOOL* isLocal) override
    {
        if (isLocal == nullptr)
            return E_POINTER;
        *isLocal = VARIANT_TRUE;
        return S_OK;
    }

private:
    static HRESULT notOffered(IUnknown** transfer)
    {
        if (transfer)
            *transfer = nullptr;
        return E_NOTIMPL;
    }

    IVyxDmsTransferMulti* inner_;
};

} // namespace

HRESULT createSoapClientTransfer(IVyxDmsTransferMulti** transfer) noexcept
{
    if (transfer == nullptr)
        return E_POINTER;
    *transfer = nullptr;
    IVyxDmsTransferMulti* inner = nullptr;
    if (FAILED(createTransferMulti(&inner)))
        return E_OUTOFMEMORY;
    const HRESULT hr = plat::ComObject<SoapClientTransfer>::create(nullptr, IID_IVyxDmsTransferMulti,
                                                                   reinterpret_cast<void**>(transfer), inner);
    if (FAILED(hr)) {
        inner->Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace qansoap

QAN_EXPORT_C HRESULT vyxsoap_CreateSoapClientTransfer(IVyxDmsTransferMulti** transfer)
{
    return qansoap::createSoapClientTransfer(transfer);
}
