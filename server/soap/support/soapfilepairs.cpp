// server/soap/support/soapfilepairs.cpp — files as file pairs: packing a
// file list or a transfer into attachments, and rebuilding transfers from
// received pairs.
#include "server/soap/support/soapsupport.h"

#include "core/util/archive.h"
#include "core/util/cperm.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/zipvariant.h"
#include "platform/asciitext.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "interfaces/vyxdms.h"

#include <cstring>
#include <string_view>

using plat::soap::ISoapFileAttachment;
using plat::soap::ISoapReceivedAttachment;

namespace qansoap {

namespace {

constexpr char kListSeparator = '|';
constexpr std::string_view kFileSetExtension = ".vpx";
constexpr std::size_t kMaxPath = 260;

std::string textOf(BSTR text) { return plat::bstrToUtf8(text); }

// The header of the file at path, named name.
HRESULT headerFor(const std::string& path, const std::string& name, SoapFileHeader* header)
{
    std::memset(header, 0, sizeof *header);
    std::strncpy(header->szFileName, name.c_str(), sizeof header->szFileName - 1);
    return fromWin32(vyxutil_fileGetFileAccessTimes(&header->ftCreationTime, &header->ftLastAccessTime,
                                                    &header->ftLastWriteTime, path.c_str()));
}

// The file-name part of a path.
std::string fileNameOf(const std::string& path)
{
    char name[kMaxPath + 1] = {};
    vyxutil_utlParseFileName(name, nullptr, path.c_str());
    return name;
}

// Appends the header as a byte-array attachment in the compressed form.
HRESULT appendHeader(ISoapSentAttachments* attachments, const SoapFileHeader& header)
{
    plat::Variant record = plat::byteArrayVariant({reinterpret_cast<const BYTE*>(&header), sizeof header});
    if (record.vt == VT_EMPTY)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = vyxutil_zipCompressVariantSafearray(&record); FAILED(hr))
        return hr;
    return vyxsoap_AddByteArrayAttachment(attachments, &record);
}

HRESULT appendFile(ISoapSentAttachments* attachments, const std::string& path, bool deleteAfterSending)
{
    Ref<ISoapFileAttachment> file;
    HRESULT hr = plat::CoCreateInstance(plat::soap::CLSID_SoapFileAttachment, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        plat::soap::IID_ISoapFileAttachment, file.out());
    if (FAILED(hr))
        return hr;
    plat::Bstr name(plat::bstrFromUtf8(path));
    if (SUCCEEDED(hr = file->put_FileName(name.get())) &&
        SUCCEEDED(hr = file->put_DeleteAfterSending(deleteAfterSending ? VARIANT_TRUE : VARIANT_FALSE)))
        hr = attachments->Add(file.p);
    return hr;
}

// The header at index: a byte array whose expanded form holds the record;
// the name is its last path component, never empty, "." or "..".
HRESULT readHeader(ISoapReceivedAttachments* attachments, LONG index, SoapFileHeader* header, std::string* name)
{
    plat::Variant packed;
    if (const HRESULT hr = vyxsoap_GetByteArrayAttachment(&packed, attachments, index); FAILED(hr))
        return hr;
    plat::Variant record;
    if (!plat::isByteArray(&packed) || FAILED(vyxutil_zipExpandVariantSafearray(&record, &packed)) ||
        plat::bytesOf(&record).size() < sizeof *header)
        return E_INVALIDARG;
    std::memcpy(header, plat::bytesOf(&record).data(), sizeof *header);
    const std::string_view full(header->szFileName, strnlen(header->szFileName, sizeof header->szFileName));
    const std::size_t slash = full.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? full : full.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return E_INVALIDARG;
    *name = std::string(last);
    return S_OK;
}

// The names of a "|"-terminated list; a trailing name without "|" is dropped.
std::vector<std::string> listNames(const std::string& list)
{
    std::vector<std::string> names;
    for (std::size_t start = 0, bar; (bar = list.find(kListSeparator, start)) != std::string::npos; start = bar + 1)
        names.push_back(list.substr(start, bar - start));
    return names;
}

HRESULT fileListOf(IVyxDmsTransferMulti* transfer, BSTR* fileList)
{
    if (fileList == nullptr || transfer == nullptr)
        return S_OK;
    plat::SysFreeString(*fileList);
    *fileList = nullptr;
    return transfer->GetStringFromFileList(fileList);
}

} // namespace

bool isLocalMachineName(const char* machine) noexcept
{
    return machine != nullptr && *machine != '\0' && plat::isLocalMachineName(machine);
}

HRESULT createTransferMulti(IVyxDmsTransferMulti** transfer) noexcept
{
    return plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                  IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(transfer));
}

HRESULT workingDir(IVyxDmsTransferMulti* transfer, std::string* folder)
{
    BSTR text = nullptr;
    const HRESULT hr = transfer->get_WorkingDir(&text);
    *folder = textOf(text);
    plat::SysFreeString(text);
    if (SUCCEEDED(hr) && folder->empty())
        return E_FAIL;
    if (SUCCEEDED(hr) && folder->back() != '/' && folder->back() != '\\')
        *folder += '/';
    return hr;
}

HRESULT saveFilePair(ISoapReceivedAttachments* attachments, LONG index, const std::string& folder, std::string* saved)
{
    SoapFileHeader header;
    std::string name;
    if (const HRESULT hr = readHeader(attachments, index, &header, &name); FAILED(hr))
        return hr;
    Ref<ISoapReceivedAttachment> file;
    if (const HRESULT hr = attachments->get_Item(plat::Variant::ofI4(index + 1), &file.p); FAILED(hr))
        return hr;
    *saved = folder + name;
    plat::Bstr path(plat::bstrFromUtf8(*saved));
    if (const HRESULT hr = file->SaveToFile(path.get(), VARIANT_TRUE); FAILED(hr))
        return hr;
    return fromWin32(vyxutil_fileSetFileAccessTimes(saved->c_str(), &header.ftCreationTime, &header.ftLastAccessTime,
                                                    &header.ftLastWriteTime));
}

} // namespace qansoap

using namespace qansoap;

QAN_EXPORT_C HRESULT vyxsoap_ClientStoreTransferFileListInAttachments(ISoapSentAttachments* attachments,
                                                                       IVyxDmsTransferMulti** transfer, BSTR fileList)
{
    if (transfer)
        *transfer = nullptr;
    if (fileList == nullptr || plat::SysStringLen(fileList) == 0)
        return S_OK;
    if (attachments == nullptr || transfer == nullptr)
        return E_POINTER;
    if (const HRESULT hr = createTransferMulti(transfer); FAILED(hr))
        return hr;
    for (const std::string& path : listNames(textOf(fileList))) {
        plat::Bstr name(plat::bstrFromUtf8(path));
        SoapFileHeader header;
        HRESULT hr = (*transfer)->AddFile(name.get());
        if (SUCCEEDED(hr))
            hr = headerFor(path, fileNameOf(path), &header);
        if (SUCCEEDED(hr))
            hr = appendHeader(attachments, header);
        if (SUCCEEDED(hr))
            hr = appendFile(attachments, path, false);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

QAN_EXPORT_C HRESULT vyxsoap_ServerStoreTransferInAttachments(ISoapSentAttachments** attachments,
                                                               IVyxDmsTransferMulti* transfer, const char* machine)
{
    if (attachments == nullptr || transfer == nullptr)
        return S_OK;
    HRESULT hr = S_OK;
    if (*attachments == nullptr) {
        hr = plat::CoCreateInstance(plat::soap::CLSID_SoapSentAttachments, nullptr, plat::CLSCTX_INPROC_SERVER,
                                    plat::soap::IID_ISoapSentAttachments, reinterpret_cast<void**>(attachments));
        if (FAILED(hr))
            return hr;
    }

    // Files of another machine are copied here first; the copy goes with its folder.
    Ref<IVyxDmsTransferMulti> local;
    IVyxDmsTransferMulti* source = transfer;
    if (!isLocalMachineName(machine)) {
        std::string folder;
        if (FAILED(hr = createTransferMulti(&local.p)) || FAILED(hr = local->CreateWorkingDir()) ||
            FAILED(hr = workingDir(local.p, &folder)))
            return hr;
        vyxutil_cpermSetIdentityOnInterfaceToAnonymous(transfer);
        plat::Bstr into(plat::bstrFromUtf8(folder));
        if (FAILED(hr = local->DownloadFiles(transfer, into.get())))
            return hr;
        source = local.p;
    }

    SHORT count = 0;
    if (FAILED(hr = source->get_NumFiles(&count)) || count <= 0)
        return hr;
    std::string set;
    if (const DWORD error = plat::createTempFile(plat::tempFolder(), "vyx", &set); error != 0)
        return fromWin32(error);
    SoapFileHeader header;
    for (SHORT i = 0; i < count && SUCCEEDED(hr); ++i) {
        BSTR name = nullptr;
        hr = source->GetFileName(&name, i);
        const std::string path = textOf(name);
        plat::SysFreeString(name);
        if (FAILED(hr))
            break;
        if (count == 1 && plat::endsWithIgnoringCase(path, kFileSetExtension)) {
            const DWORD error = plat::copyFile(path, set, false);
            hr = fromWin32(error);
        } else {
            // The temporary file starts empty: the first file starts the set.
            hr = vyxutil_zipAddFileSpec(set.c_str(), path.c_str(), i == 0 ? 1 : 0);
        }
        if (SUCCEEDED(hr))
            hr = headerFor(path, fileNameOf(set), &header);
    }
    if (SUCCEEDED(hr))
        hr = appendHeader(*attachments, header);
    if (SUCCEEDED(hr))
        hr = appendFile(*attachments, set, true);
    if (FAILED(hr))
        plat::deleteFile(set);   // nothing will send it
    return hr;
}

QAN_EXPORT_C HRESULT vyxsoap_ServerCreateTransferFromAttachments(IVyxDmsTransferMulti** transfer, BSTR* fileList,
                                                                  ISoapReceivedAttachments* attachments, LONG first,
                                                                  LONG end, IVyxDmsLibrary* driver,
                                                                  const char* machine)
{
    if (transfer == nullptr || attachments == nullptr)
        return E_POINTER;
    *transfer = nullptr;
    Ref<IVyxDmsTransferMulti> staging;
    std::string folder;
    HRESULT hr = createTransferMulti(&staging.p);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = staging->CreateWorkingDir()))
        hr = workingDir(staging.p, &folder);
    if (FAILED(hr))
        return hr;

    const bool local = isLocalMachineName(machine);
    Ref<IVyxDmsTransferMulti> result;
    if (local) {
        result.p = staging.p;
        result.p->AddRef();
    } else {
        if (driver == nullptr)
            return E_POINTER;
        Ref<IUnknown> upload;
        if (FAILED(hr = driver->CreateUpload(&upload.p)) ||
            FAILED(hr = upload->QueryInterface(IID_IVyxDmsTransferMulti, result.out())))
            return hr;
        vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(result.p);
    }

    for (LONG index = first; index < end && SUCCEEDED(hr); index += 2) {
        std::string saved;
        if (FAILED(hr = saveFilePair(attachments, index, folder, &saved)))
            break;
        plat::Bstr savedName(plat::bstrFromUtf8(saved));
        if (local) {
            hr = staging->CompressedFileSetExpand(savedName.get());
            continue;
        }
        // Across to the driver's machine: a target for the set there, the
        // saved set copied into it, and expanded by the result.
        Ref<IUnknown> targetObject;
        Ref<IVyxDmsTransfer> target;
        Ref<IVyxDmsTransfer> single;
        BSTR remoteName = nullptr;
        if (SUCCEEDED(hr = result->CreateCompressedFileSetUpload(&targetObject.p, &remoteName)) &&
            SUCCEEDED(hr = targetObject->QueryInterface(IID_IVyxDmsTransfer, target.out()))) {
            vyxutil_cpermSetIdentityOnInterfaceToAnonymous(target.p);
            if (SUCCEEDED(hr = plat::CoCreateInstance(CLSID_VyxDmsTransfer, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                      IID_IVyxDmsTransfer, single.out())) &&
                SUCCEEDED(hr = single->put_FileName(savedName.get())) && SUCCEEDED(hr = single->Upload(target.p)))
                hr = result->CompressedFileSetExpand(remoteName);
        }
        plat::SysFreeString(remoteName);
    }
    if (!local)
        staging->FreeAll();
    fileListOf(result.p, fileList);
    *transfer = result.release();
    return hr;
}

QAN_EXPORT_C HRESULT vyxsoap_CreateClientTransferFromReceivedAttachments(IUnknown** transfer,
                                                                          ISoapReceivedAttachments* attachments,
                                                                          LONG first, LONG end)
{
    if (transfer == nullptr || attachments == nullptr)
        return E_POINTER;
    *transfer = nullptr;
    Ref<IVyxDmsTransferMulti> received;
    std::string folder;
    HRESULT hr = createSoapClientTransfer(&received.p);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = received->CreateWorkingDir()))
        hr = workingDir(received.p, &folder);
    if (FAILED(hr))
        return hr;
    for (LONG index = first; index < end; index += 2) {
        std::string saved;
        if (FAILED(saveFilePair(attachments, index, folder, &saved)))
            break;   // what came before stays
        plat::Bstr savedName(plat::bstrFromUtf8(saved));
        if (FAILED(received->CompressedFileSetExpand(savedName.get())))
            break;
    }
    return received->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(transfer));
}
