// server/soap/support/soapclienttransfer.cpp — the SOAP client transfer: a
// multi-file transfer with a local working folder that answers IsLocal true.
// Its list and folder are kept by a multi-file transfer of the transfer
// component, which confines deletions and expansions to its own working
// folders; the copying operations of the other side are not offered. A set
// an uploading transfer packed in memory is held here in place of its file
// until the list is sent.
#include "server/soap/support/soapclienttransfer.h"
#include "server/soap/support/soapsupport.h"

#include "core/util/zipvariant.h"
#include "library/transfer/filesetholder.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "platform/errorinfo.h"
#include "interfaces/vyxtransfertable.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qansoap {

namespace {

// A compressed file set held in memory in place of its file: the pair it
// goes out as. Or a file that goes as it is, from where it lies (plain).
struct HeldFileSet {
    SoapFileHeader header;
    std::string bytes;
    std::string plain;   // the path of a file that goes as it is; empty for a set
};

// The sets the SOAP client transfers of this process hold, by the path each
// is listed under; the driver that sends a list looks its paths up here.
class HeldFileSets {
public:
    void add(const std::string& path, std::shared_ptr<const HeldFileSet> set)
    {
        std::lock_guard lock(mutex_);
        byPath_[path] = std::move(set);
    }
    void remove(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        byPath_.erase(path);
    }
    std::shared_ptr<const HeldFileSet> find(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        const auto it = byPath_.find(path);
        return it == byPath_.end() ? nullptr : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const HeldFileSet>> byPath_;
};

HeldFileSets& heldFileSets()
{
    static HeldFileSets* const sets = new HeldFileSets;   // outlives every transfer
    return *sets;
}

// The times a set file made now would carry.
FILETIME nowAsSetFileTime()
{
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return plat::fileTimeFromUnix(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec));
}

std::string_view componentAfterLastSeparator(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool equalNamesIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Sends the files of a list as the file pairs' own call does; the transfer
// that call makes only lists them, and goes at once.
HRESULT storeListedFiles(ISoapSentAttachments* attachments, BSTR fileList)
{
    IVyxDmsTransferMulti* listed = nullptr;
    const HRESULT hr = vyxsoap_ClientStoreTransferFileListInAttachments(attachments, &listed, fileList);
    if (listed)
        listed->Release();
    return hr;
}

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
                           public plat::ISupportErrorInfo,
                           public IVyxFileSetHolder {
public:
    // Takes over the reference to inner.
    explicit SoapClientTransfer(IVyxDmsTransferMulti* inner) : inner_(inner) {}
    ~SoapClientTransfer()
    {
        dropHeldSets();
        inner_->FreeAll();
        inner_->Release();
    }
    SoapClientTransfer(const SoapClientTransfer&) = delete;
    SoapClientTransfer& operator=(const SoapClientTransfer&) = delete;

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsTransferMulti, static_cast<IVyxDmsTransferMulti*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsTransferMulti*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)},
                                       {&IID_IVyxFileSetHolder, static_cast<IVyxFileSetHolder*>(this)}});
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
        std::string folder;
        if (!ownFolder(&folder))
            return inner_->AddFile(fileName);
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
    // The set is listed where AddFile would put a copy of its file, and its
    // bytes wait here for the driver that sends the list.
    HRESULT AddPackedFileSet(BSTR setPath, const BYTE* bytes, ULONG size) override
    {
        if (bytes == nullptr && size != 0)
            return E_POINTER;
        std::string folder;
        if (plat::SysStringLen(setPath) == 0 || !ownFolder(&folder))
            return E_NOTIMPL;
        const std::string path = plat::bstrToUtf8(setPath);
        const std::string copy = folder + std::string(componentAfterLastSeparator(path));
        if (plat::fileAttributes(copy) != plat::kInvalidAttributes ||
            std::find(heldPaths_.begin(), heldPaths_.end(), copy) != heldPaths_.end())
            return plat::hresultFromWin32(plat::ERROR_FILE_EXISTS);
        auto set = std::make_shared<HeldFileSet>();
        std::memset(&set->header, 0, sizeof set->header);
        const std::string_view name = componentAfterLastSeparator(copy);
        name.copy(set->header.szFileName, std::min(name.size(), sizeof set->header.szFileName - 1));
        set->header.ftCreationTime = set->header.ftLastAccessTime = set->header.ftLastWriteTime = nowAsSetFileTime();
        set->bytes.assign(reinterpret_cast<const char*>(bytes), size);
        const plat::Bstr listed = plat::Bstr::fromUtf8(copy);
        if (const HRESULT hr = inner_->AddFile(listed.get()); FAILED(hr))
            return hr;
        heldFileSets().add(copy, std::move(set));
        heldPaths_.push_back(copy);
        return S_OK;
    }

    // The file is listed where AddFile would put a copy of it, and sent from
    // where it lies, as it is, by the driver that sends the list.
    HRESULT AddPlainFile(BSTR path) override
    {
        std::string folder;
        if (plat::SysStringLen(path) == 0 || !ownFolder(&folder))
            return E_NOTIMPL;
        const std::string source = plat::bstrToUtf8(path);
        const std::string copy = folder + std::string(componentAfterLastSeparator(source));
        if (plat::fileAttributes(copy) != plat::kInvalidAttributes ||
            std::find(heldPaths_.begin(), heldPaths_.end(), copy) != heldPaths_.end())
            return plat::hresultFromWin32(plat::ERROR_FILE_EXISTS);
        if (plat::fileAttributes(source) == plat::kInvalidAttributes)
            return plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND);
        auto held = std::make_shared<HeldFileSet>();
        std::memset(&held->header, 0, sizeof held->header);
        held->plain = source;
        const plat::Bstr listed = plat::Bstr::fromUtf8(copy);
        if (const HRESULT hr = inner_->AddFile(listed.get()); FAILED(hr))
            return hr;
        heldFileSets().add(copy, std::move(held));
        heldPaths_.push_back(copy);
        return S_OK;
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
    HRESULT SetFileListFromString(BSTR fileList) override
    {
        dropHeldSets();
        return inner_->SetFileListFromString(fileList);
    }
    HRESULT FreeAll() override
    {
        dropHeldSets();
        return inner_->FreeAll();
    }
    HRESULT FreeFileName(BSTR fileName) override
    {
        const HRESULT hr = inner_->FreeFileName(fileName);
        SHORT left = 0;
        if (FAILED(inner_->get_NumFiles(&left)) || left == 0) {
            dropHeldSets();
        } else {
            const std::string name = plat::bstrToUtf8(fileName);
            std::erase_if(heldPaths_, [&](const std::string& path) {
                if (!equalNamesIgnoringCase(componentAfterLastSeparator(path), name))
                    return false;
                heldFileSets().remove(path);
                return true;
            });
        }
        return hr;
    }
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
    // The working folder with its trailing '/'; false when there is none.
    bool ownFolder(std::string* folder) const
    {
        plat::Bstr folderText;
        if (FAILED(inner_->get_WorkingDir(folderText.out())) || plat::SysStringLen(folderText.get()) == 0)
            return false;
        *folder = plat::bstrToUtf8(folderText.get());
        if (folder->back() != '/')
            *folder += '/';
        return true;
    }

    void dropHeldSets()
    {
        for (const std::string& path : heldPaths_)
            heldFileSets().remove(path);
        heldPaths_.clear();
    }

    static HRESULT notOffered(IUnknown** transfer)
    {
        if (transfer)
            *transfer = nullptr;
        return E_NOTIMPL;
    }

    IVyxDmsTransferMulti* inner_;
    std::vector<std::string> heldPaths_;   // of the sets held in memory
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

HRESULT storeUploadListInAttachments(ISoapSentAttachments* attachments, BSTR fileList) noexcept
{
    try {
        if (fileList == nullptr || plat::SysStringLen(fileList) == 0)
            return S_OK;
        if (attachments == nullptr)
            return E_POINTER;
        const std::string text = plat::bstrToUtf8(fileList);
        std::vector<std::pair<std::string, std::shared_ptr<const HeldFileSet>>> listed;
        bool anyHeld = false;
        for (std::size_t start = 0, bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
            std::string path = text.substr(start, bar - start);
            auto held = heldFileSets().find(path);
            anyHeld = anyHeld || held != nullptr;
            listed.emplace_back(std::move(path), std::move(held));
        }
        if (!anyHeld)
            return storeListedFiles(attachments, fileList);
        for (const auto& [path, held] : listed) {
            HRESULT hr = S_OK;
            if (held && !held->plain.empty()) {
                hr = appendPlainFilePair(attachments, held->plain,
                                         std::string(componentAfterLastSeparator(path)), false);
            } else if (held) {
                hr = appendPackedFilePair(attachments, held->header, held->bytes);
            } else {
                const plat::Bstr one = plat::Bstr::fromUtf8(path + '|');
                hr = storeListedFiles(attachments, one.get());
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

std::uint64_t uploadListBytes(BSTR fileList) noexcept
{
    try {
        const std::string text = plat::bstrToUtf8(fileList);
        std::uint64_t total = 0;
        for (std::size_t start = 0, bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
            const std::string path = text.substr(start, bar - start);
            const auto held = heldFileSets().find(path);
            if (held && held->plain.empty()) {
                total += held->bytes.size();
                continue;
            }
            plat::FileStatus status;
            if (plat::fileStatus(held ? held->plain : path, &status) == 0)
                total += status.size;
        }
        return total;
    } catch (...) {
        return 0;
    }
}

} // namespace qansoap

QAN_EXPORT_C HRESULT vyxsoap_CreateSoapClientTransfer(IVyxDmsTransferMulti** transfer)
{
    return qansoap::createSoapClientTransfer(transfer);
}
