// server/soap/support/soapfilepairs.cpp — files as file pairs: packing a
// file list or a transfer into attachments, and rebuilding transfers from
// received pairs.
#include "server/soap/support/soapsupport.h"

#include "core/util/archive.h"
#include "core/util/cperm.h"
#include "core/util/file.h"
#include "core/util/filelist.h"
#include "core/util/filepath.h"
#include "core/util/zipvariant.h"
#include "platform/asciitext.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/keptfiles.h"
#include "platform/workfolder.h"
#include "interfaces/vyxdms.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <span>
#include <system_error>
#include <vector>

using plat::soap::ISoapFileAttachment;
using plat::soap::ISoapReceivedAttachment;

namespace qansoap {

namespace {

constexpr char kListSeparator = '|';
constexpr std::string_view kFileSetExtension = ".vpx";
constexpr std::size_t kMaxPath = 260;
// Sets up to this size are packed and expanded in memory rather than in a
// file of their own; a received attachment this small is held in memory too.
constexpr std::uint64_t kSetInMemoryBytes = 1u << 20;
// Files a transfer lists at most.
constexpr DWORD kMaxListedFiles = 0x7FFF;
// What a header's byte array holds at most, expanded: the record and its
// form word. One stating more is refused before it is expanded.
constexpr std::size_t kMaxHeaderBytes = sizeof(SoapFileHeader) + sizeof(std::uint32_t);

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

// Appends the header as a byte-array attachment in the compressed form; a
// file that travels as it is has the form word after the record.
HRESULT appendHeader(ISoapSentAttachments* attachments, const SoapFileHeader& header, std::uint32_t form)
{
    BYTE bytes[sizeof header + sizeof form];
    std::memcpy(bytes, &header, sizeof header);
    const BYTE word[sizeof form] = {static_cast<BYTE>(form), static_cast<BYTE>(form >> 8),
                                    static_cast<BYTE>(form >> 16), static_cast<BYTE>(form >> 24)};
    std::memcpy(bytes + sizeof header, word, sizeof word);
    plat::Variant record = plat::byteArrayVariant({bytes, form == kSoapFileSet ? sizeof header : sizeof bytes});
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

// The header at index: a byte array whose expanded form holds the record,
// and maybe the form word after it (none: a set), and no more; the name is
// its last path component, never empty, "." or "..". A form this side does
// not know is refused with E_INVALIDARG.
HRESULT readHeader(ISoapReceivedAttachments* attachments, LONG index, SoapFileHeader* header, std::string* name,
                   std::uint32_t* form)
{
    plat::Variant packed;
    if (const HRESULT hr = vyxsoap_GetByteArrayAttachment(&packed, attachments, index); FAILED(hr))
        return hr;
    plat::Variant record;
    if (!plat::isByteArray(&packed) ||
        FAILED(vyxutil_zipExpandVariantSafearrayAtMost(&record, &packed, kMaxHeaderBytes)) ||
        plat::bytesOf(&record).size() < sizeof *header)
        return E_INVALIDARG;
    const std::span<const BYTE> bytes = plat::bytesOf(&record);
    std::memcpy(header, bytes.data(), sizeof *header);
    *form = kSoapFileSet;
    if (bytes.size() >= sizeof *header + 4) {
        const BYTE* w = bytes.data() + sizeof *header;
        *form = std::uint32_t{w[0]} | std::uint32_t{w[1]} << 8 | std::uint32_t{w[2]} << 16 | std::uint32_t{w[3]} << 24;
    }
    if (*form != kSoapFileSet && *form != kSoapFilePlain)
        return E_INVALIDARG;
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

// The file of the pair at index and its header, with the name the header gives.
HRESULT filePairAt(ISoapReceivedAttachments* attachments, LONG index, SoapFileHeader* header, std::string* name,
                   std::uint32_t* form, ISoapReceivedAttachment** file)
{
    if (const HRESULT hr = readHeader(attachments, index, header, name, form); FAILED(hr))
        return hr;
    return attachments->get_Item(plat::Variant::ofI4(index + 1), file);
}

// kept: the file is to be kept (a service's, taken into a library), which
// writes it to disk soon after.
HRESULT saveReceivedFile(ISoapReceivedAttachment* file, const SoapFileHeader& header, const std::string& path,
                         bool kept = false)
{
    plat::Bstr target(plat::bstrFromUtf8(path));
    if (const HRESULT hr = kept ? file->SaveToKeptFile(target.get(), VARIANT_TRUE)
                                : file->SaveToFile(target.get(), VARIANT_TRUE);
        FAILED(hr))
        return hr;
    return fromWin32(vyxutil_fileSetFileAccessTimes(path.c_str(), &header.ftCreationTime, &header.ftLastAccessTime,
                                                    &header.ftLastWriteTime));
}

// A name of the form a set packed in the folder of temporary files takes
// ("vyx", four hexadecimal digits, ".tmp"), for a set packed in memory.
std::string memorySetName()
{
    static std::atomic<std::uint32_t> counter{
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::uint32_t n = counter.fetch_add(1) & 0xFFFF;
    if (n == 0)
        n = 1;
    char name[16];
    std::snprintf(name, sizeof name, "vyx%X.tmp", static_cast<unsigned>(n));
    return name;
}

// Whether the listed files, together, are small enough to be packed in memory.
bool fitsInMemory(const std::vector<std::string>& paths)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(plat::nativePath(path), error);
        if (error || (total += size) > kSetInMemoryBytes)
            return false;   // a pattern, or a file that is not there, takes the file's way
    }
    return true;
}

// The set of the files packed in memory and appended as a file pair: the
// bytes a set packed in a file would send.
HRESULT appendSetPackedInMemory(ISoapSentAttachments* attachments, const std::vector<std::string>& paths)
{
    const std::string name = memorySetName();
    std::string packed;
    SoapFileHeader header;
    for (const std::string& path : paths) {
        if (const HRESULT hr = archive::addFileSpecInMemory(&packed, name.c_str(), path.c_str()); FAILED(hr))
            return hr;
        if (const HRESULT hr = headerFor(path, name, &header); FAILED(hr))
            return hr;
    }
    return appendPackedFilePair(attachments, header, packed);
}

// Whether the file at path travels as it is: larger than a set's files may be.
bool travelsPlain(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(plat::nativePath(path), error);
    return !error && size > kSoapPlainFileBytes;
}

// A name for the file at path that is removed once sent: a second name in
// the temporary folder (no byte copied where both lie on one file system),
// else a copy there. The transfer that holds the file frees it, or keeps it
// for reuse, before the answer goes.
HRESULT sendableName(const std::string& path, std::string* sendable)
{
    if (const DWORD error = plat::createTempFile(plat::tempFolder(), "vyx", sendable); error != 0)
        return fromWin32(error);
    const std::string native = plat::nativePath(path);
    if (::unlink(sendable->c_str()) == 0 && ::link(native.c_str(), sendable->c_str()) == 0)
        return S_OK;
    const HRESULT hr = fromWin32(plat::copyFile(path, *sendable, false));
    if (FAILED(hr))
        plat::deleteFile(*sendable);
    return hr;
}

// The working folders' root as a native path with one trailing '/'.
std::string workingFolders()
{
    std::string root = plat::nativePath(plat::workingFolderRoot());
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + '/';
}

// Whether folder is a working folder below the working folders' root: one
// that goes, with what it holds, when its transfer does.
bool isWorkingFolder(const std::string& folder)
{
    const std::string root = workingFolders();
    if (folder.size() <= root.size() + 1 || folder.compare(0, root.size(), root) != 0 || folder.back() != '/')
        return false;
    const std::string_view name(folder.data() + root.size(), folder.size() - root.size() - 1);
    return name.find_first_of("/\\.") == std::string_view::npos;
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

HRESULT appendPackedFilePair(ISoapSentAttachments* attachments, const SoapFileHeader& header,
                             std::string_view packed)
{
    if (const HRESULT hr = appendHeader(attachments, header, kSoapFileSet); FAILED(hr))
        return hr;
    plat::Variant set = plat::byteArrayVariant({reinterpret_cast<const BYTE*>(packed.data()), packed.size()});
    if (set.vt == VT_EMPTY && !packed.empty())
        return E_OUTOFMEMORY;
    return vyxsoap_AddByteArrayAttachment(attachments, &set);
}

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

HRESULT appendPlainFilePair(ISoapSentAttachments* attachments, const std::string& path, const std::string& name,
                            bool deleteAfterSending)
{
    SoapFileHeader header;
    if (const HRESULT hr = headerFor(path, name, &header); FAILED(hr))
        return hr;
    if (const HRESULT hr = appendHeader(attachments, header, kSoapFilePlain); FAILED(hr))
        return hr;
    return appendFile(attachments, path, deleteAfterSending);
}

namespace {

// A run of files packed into one set: in memory when they fit, else in a
// temporary file removed after sending.
HRESULT appendSet(ISoapSentAttachments* attachments, const std::vector<std::string>& paths)
{
    if (fitsInMemory(paths))
        return appendSetPackedInMemory(attachments, paths);
    std::string set;
    if (const DWORD error = plat::createTempFile(plat::tempFolder(), "vyx", &set); error != 0)
        return fromWin32(error);
    HRESULT hr = S_OK;
    SoapFileHeader header;
    for (std::size_t i = 0; i < paths.size() && SUCCEEDED(hr); ++i) {
        hr = vyxutil_zipAddFileSpec(set.c_str(), paths[i].c_str(), i == 0 ? 1 : 0);
        if (SUCCEEDED(hr))
            hr = headerFor(paths[i], fileNameOf(set), &header);
    }
    if (SUCCEEDED(hr))
        hr = appendHeader(attachments, header, kSoapFileSet);
    if (SUCCEEDED(hr))
        hr = appendFile(attachments, set, true);
    if (FAILED(hr))
        plat::deleteFile(set);
    return hr;
}

// The files in their order: each large one as it is, under a name of its
// own that goes once it is sent, each run of the others as one set.
HRESULT appendFilesInOrder(ISoapSentAttachments* attachments, const std::vector<std::string>& paths)
{
    std::vector<std::string> run;
    for (const std::string& path : paths) {
        if (!travelsPlain(path)) {
            run.push_back(path);
            continue;
        }
        if (!run.empty()) {
            if (const HRESULT hr = appendSet(attachments, run); FAILED(hr))
                return hr;
            run.clear();
        }
        std::string sendable;
        if (const HRESULT hr = sendableName(path, &sendable); FAILED(hr))
            return hr;
        if (const HRESULT hr = appendPlainFilePair(attachments, sendable, fileNameOf(path), true); FAILED(hr)) {
            plat::deleteFile(sendable);
            return hr;
        }
    }
    return run.empty() ? S_OK : appendSet(attachments, run);
}

} // namespace

HRESULT saveFilePair(ISoapReceivedAttachments* attachments, LONG index, const std::string& folder, std::string* saved,
                     bool* plain)
{
    SoapFileHeader header;
    std::string name;
    std::uint32_t form = kSoapFileSet;
    Ref<ISoapReceivedAttachment> file;
    if (const HRESULT hr = filePairAt(attachments, index, &header, &name, &form, &file.p); FAILED(hr))
        return hr;
    *saved = folder + name;
    *plain = form == kSoapFilePlain;
    return saveReceivedFile(file.p, header, *saved);
}

HRESULT expandFilePair(ISoapReceivedAttachments* attachments, LONG index, const std::string& folder,
                       IVyxDmsTransferMulti* transfer, plat::KeptFileUse into)
{
    SoapFileHeader header;
    std::string name;
    std::uint32_t form = kSoapFileSet;
    Ref<ISoapReceivedAttachment> file;
    if (const HRESULT hr = filePairAt(attachments, index, &header, &name, &form, &file.p); FAILED(hr))
        return hr;
    if (form == kSoapFilePlain) {
        // The file itself: saved under its name (into a file kept for
        // reuse, where there is one) and listed.
        const std::string saved = folder + name;
        plat::placeKeptFile(saved, into);
        if (const HRESULT hr = saveReceivedFile(file.p, header, saved, into == plat::KeptFileUse::kWorking);
            FAILED(hr)) {
            plat::deleteFile(saved);
            return hr;
        }
        plat::Bstr listed(plat::bstrFromUtf8(saved));
        return transfer->AddFile(listed.get());
    }
    ULONGLONG size = 0;
    if (FAILED(file->get_Size(&size)) || size > kSetInMemoryBytes) {
        // A large set is saved beside and expanded from there; the transfer deletes it.
        const std::string saved = folder + name;
        if (const HRESULT hr = saveReceivedFile(file.p, header, saved); FAILED(hr))
            return hr;
        plat::Bstr savedName(plat::bstrFromUtf8(saved));
        return transfer->CompressedFileSetExpand(savedName.get());
    }
    plat::Variant bytes;
    if (const HRESULT hr = file->get_Contents(&bytes); FAILED(hr))
        return hr;
    const std::span<const BYTE> set = plat::bytesOf(&bytes);
    utlVyxList made{};
    archive::BeforeMaking beforeMaking;
    beforeMaking.context = &into;
    beforeMaking.call = [](const char* path, void* use) { plat::placeKeptFile(path, *static_cast<plat::KeptFileUse*>(use)); };
    HRESULT hr = archive::expandInMemory(set.data(), set.size(), folder.c_str(), &made, beforeMaking);
    // What was made is listed, as far as a list goes; the first refusal is the result.
    for (DWORD i = 0; i < made.dwNumInList && i < kMaxListedFiles; ++i) {
        const char* path = vyxutil_fileFileNameListEntry(&made, i);
        if (path == nullptr)
            continue;
        plat::Bstr listed(plat::bstrFromUtf8(path));
        if (const HRESULT added = transfer->AddFile(listed.get()); FAILED(added) && SUCCEEDED(hr))
            hr = added;
    }
    vyxutil_fileFileNameListFree(&made);
    return hr;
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
            hr = appendHeader(attachments, header, kSoapFileSet);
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
    std::vector<std::string> paths;
    for (SHORT i = 0; i < count; ++i) {
        BSTR name = nullptr;
        if (FAILED(hr = source->GetFileName(&name, i)))
            return hr;
        paths.push_back(textOf(name));
        plat::SysFreeString(name);
    }
    // A set already packed goes as it is; small files are packed in memory.
    const bool packedSet = count == 1 && plat::endsWithIgnoringCase(paths.front(), kFileSetExtension);
    if (!packedSet && fitsInMemory(paths))
        return appendSetPackedInMemory(*attachments, paths);
    if (!packedSet && std::any_of(paths.begin(), paths.end(), travelsPlain))
        return appendFilesInOrder(*attachments, paths);
    std::string set;
    if (const DWORD error = plat::createTempFile(plat::tempFolder(), "vyx", &set); error != 0)
        return fromWin32(error);
    SoapFileHeader header;
    for (SHORT i = 0; i < count && SUCCEEDED(hr); ++i) {
        const std::string& path = paths[static_cast<std::size_t>(i)];
        if (packedSet) {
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
        hr = appendHeader(*attachments, header, kSoapFileSet);
    if (SUCCEEDED(hr))
        hr = appendFile(*attachments, set, true);
    if (FAILED(hr))
        plat::deleteFile(set);   // nothing will send it
    return hr;
}

QAN_EXPORT_C void vyxsoap_ServerKeepSentFiles(IVyxDmsTransferMulti* transfer, const char* machine)
{
    if (transfer == nullptr || !isLocalMachineName(machine))
        return;
    std::string folder;
    SHORT count = 0;
    if (FAILED(workingDir(transfer, &folder)) || !isWorkingFolder(folder = plat::nativePath(folder)) ||
        FAILED(transfer->get_NumFiles(&count)))
        return;
    for (SHORT i = 0; i < count; ++i) {
        BSTR name = nullptr;
        if (FAILED(transfer->GetFileName(&name, i)))
            continue;
        const std::string path = plat::nativePath(textOf(name));
        plat::SysFreeString(name);
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && path.compare(0, slash + 1, folder) == 0 && plat::isPlainFileName(path.substr(slash + 1)))
            plat::keepFileForReuse(path);
    }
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
        if (local) {
            hr = expandFilePair(attachments, index, folder, staging.p, plat::KeptFileUse::kWorking);
            continue;
        }
        std::string saved;
        bool plain = false;
        if (FAILED(hr = saveFilePair(attachments, index, folder, &saved, &plain)))
            break;
        plat::Bstr savedName(plat::bstrFromUtf8(saved));
        if (plain) {
            // The file itself, copied across under its name.
            Ref<IUnknown> targetObject;
            Ref<IVyxDmsTransfer> target;
            Ref<IVyxDmsTransfer> single;
            if (SUCCEEDED(hr = result->CreateUpload(savedName.get(), &targetObject.p)) &&
                SUCCEEDED(hr = targetObject->QueryInterface(IID_IVyxDmsTransfer, target.out()))) {
                vyxutil_cpermSetIdentityOnInterfaceToAnonymous(target.p);
                if (SUCCEEDED(hr = plat::CoCreateInstance(CLSID_VyxDmsTransfer, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                          IID_IVyxDmsTransfer, single.out())) &&
                    SUCCEEDED(hr = single->put_FileName(savedName.get())))
                    hr = single->Upload(target.p);
            }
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
    for (LONG index = first; index < end; index += 2)
        if (FAILED(expandFilePair(attachments, index, folder, received.p, plat::KeptFileUse::kReceived)))
            break;   // what came before stays
    return received->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(transfer));
}
