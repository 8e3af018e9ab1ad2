// library/transfer/transfermulti.cpp — the multi-file transfer object.
//
// An object keeps a list of paths and a working folder of its own. The
// server's object of a transfer receives files into its working folder, or
// hands its listed files out; the client's object moves its list to or from
// such a peer, file by file or, above the compress threshold, as one
// compressed file set. Only working folders this component makes (one level
// below "daveruva/tmp/") are ever deleted: a list or a folder named by a peer
// never is.

#include "library/transfer/transferinternal.h"

#include "library/transfer/filesetholder.h"

#include "core/util/filedir.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/keptfiles.h"
#include "platform/variant.h"
#include "interfaces/vyxtransfertable.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

namespace qantrans {

namespace {

// A file larger than this goes to a local peer that takes it so as it is,
// not packed (the SOAP support sends such files as they are).
constexpr std::uint64_t kLargeFileBytes = 1u << 20;

bool isLargeFile(const std::string& path)
{
    plat::FileStatus status;
    return path.find_first_of("*?") == std::string::npos && plat::fileStatus(path, &status) == 0 &&
           (status.attributes & plat::kAttributeDirectory) == 0 && status.size > kLargeFileBytes;
}

// A name a peer gives for a file in a folder of ours: a plain name.
bool isPlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// A path that can stand in a file-list string: the list's separator inside
// it would make the string read back as other paths (a second name "a|"
// followed by an absolute path lists that path), and a zero byte would make
// it checked as one path and opened as another.
bool fitsFileList(std::string_view path)
{
    return path.find_first_of(std::string_view("|\0", 2)) == std::string_view::npos;
}

bool existsAsFile(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory) == 0;
}

// Whether a list goes as one compressed set: always at -1, never at 0, else
// once its files hold the threshold's kilobytes. The files' size, which opens
// every one of them, is asked for only when the threshold leaves it open.
template <class TotalK>
bool shouldCompress(LONG thresholdK, TotalK&& totalK)
{
    if (thresholdK == -1 || thresholdK == 0)
        return thresholdK == -1;
    return totalK() >= thresholdK;
}

class TransferMulti : public plat::DualDispatch<IVyxDmsTransferMulti, transferMultiTable>,
                      public plat::ISupportErrorInfo {
public:
    ~TransferMulti() { FreeAll(); }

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

    // ---- the list ----------------------------------------------------------------

    HRESULT AddFile(BSTR fileName) override { return add(textOf(fileName)); }

    HRESULT get_NumFiles(SHORT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = static_cast<SHORT>(files_.size());
        return S_OK;
    }

    HRESULT GetFileName(BSTR* fileName, SHORT index) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        *fileName = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= files_.size())
            return E_INVALIDARG;
        *fileName = plat::bstrFromUtf8(files_[static_cast<std::size_t>(index)]);
        return *fileName ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT get_WorkingDir(BSTR* folder) override
    {
        if (folder == nullptr)
            return E_POINTER;
        *folder = plat::bstrFromUtf8(workingDir_);
        return *folder ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT get_AutoCompressThreshold(LONG* thresholdK) override
    {
        if (thresholdK == nullptr)
            return E_POINTER;
        *thresholdK = thresholdK_;
        return S_OK;
    }
    HRESULT put_AutoCompressThreshold(LONG thresholdK) override
    {
        thresholdK_ = thresholdK;
        return S_OK;
    }

    HRESULT get_TotalFileListSize(LONG* sizeK) override
    {
        if (sizeK == nullptr)
            return E_POINTER;
        std::uint64_t total = 0;
        for (const std::string& path : files_) {
            plat::File file;
            std::uint64_t bytes = 0;
            if (file.open(path, plat::File::kRead, plat::File::kShareRead | plat::File::kShareWrite,
                          plat::File::Disposition::kOpenExisting) == 0 &&
                file.size(&bytes) == 0)
                total += bytes / 1024;
        }
        *sizeK = static_cast<LONG>(std::min<std::uint64_t>(total, std::numeric_limits<LONG>::max()));
        return S_OK;
    }

    HRESULT GetStringFromFileList(BSTR* fileList) override
    {
        if (fileList == nullptr)
            return E_POINTER;
        std::string text;
        for (const std::string& path : files_)
            text.append(path).push_back('|');
        *fileList = plat::bstrFromUtf8(text);
        return *fileList ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT SetFileListFromString(BSTR fileList) override
    {
        FreeAll();
        const std::string text = textOf(fileList);
        std::vector<std::string> pieces;
        std::unordered_set<std::string> seen;
        for (std::size_t start = 0, bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
            std::string piece = text.substr(start, bar - start);
            if (piece.empty())
                continue;
            if (climbsOut(piece) || piece.size() > kMaxPath || !fitsFileList(piece))
                return E_INVALIDARG;
            if (seen.contains(piece))
                continue;
            if (pieces.size() == kMaxFiles)
                return E_FAIL;
            seen.insert(piece);
            pieces.push_back(std::move(piece));
        }
        files_ = std::move(pieces);
        // The first file's folder becomes the working folder only when it is
        // one of this component's working folders.
        if (!files_.empty() && isOwnWorkingFolder(folderPart(files_.front())))
            workingDir_ = std::string(folderPart(files_.front()));
        return S_OK;
    }

    HRESULT FreeAll() override
    {
        files_.clear();
        dropWorkingDir();
        return S_OK;
    }

    HRESULT FreeFileName(BSTR fileName) override
    {
        const std::string name = lowered(textOf(fileName));
        std::erase_if(files_, [&](const std::string& path) { return lowered(fileNamePart(path)) == name; });
        if (files_.empty())
            FreeAll();
        return S_OK;
    }

    HRESULT CreateWorkingDir() override
    {
        if (!workingDir_.empty())
            return S_OK;
        return createWorkingFolder(&workingDir_);
    }

    HRESULT get_IsLocal(VARIANT_BOOL* isLocal) override
    {
        if (isLocal == nullptr)
            return E_POINTER;
        *isLocal = VARIANT_FALSE;
        return S_OK;
    }

    // ---- receiving side --------------------------------------------------------

    HRESULT CreateUpload(BSTR fileName, IUnknown** transfer) override
    {
        if (transfer == nullptr)
            return E_POINTER;
        *transfer = nullptr;
        const std::string source = textOf(fileName);
        const std::string_view name = fileNamePart(source);
        if (!isPlainName(name))
            return E_INVALIDARG;
        const std::string local = workingDir_ + std::string(name);
        if (const HRESULT hr = add(local); FAILED(hr))
            return hr;
        return namedTransfer(local, transfer);
    }

    HRESULT CreateCompressedFileSetUpload(IUnknown** transfer, BSTR* fileName) override
    {
        if (transfer == nullptr || fileName == nullptr)
            return E_POINTER;
        *transfer = nullptr;
        *fileName = nullptr;
        std::string set;
        if (const HRESULT hr = newFileSetName(workingDir_, &set); FAILED(hr))
            return hr;
        if (const HRESULT hr = namedTransfer(set, transfer); FAILED(hr))
            return hr;
        *fileName = plat::bstrFromUtf8(set);
        return S_OK;
    }

    HRESULT CompressedFileSetExpand(BSTR fileName) override
    {
        const std::string set = textOf(fileName);
        if (set.empty() || !existsAsFile(set))
            return E_FAIL;
        // Only a set received into this object's own working folder is
        // expanded (and then deleted).
        if (workingDir_.empty() || folderPart(set) != std::string_view(workingDir_) || climbsOut(set))
            return E_FAIL;
        std::vector<std::string> made;
        HRESULT hr = expandFileSet(set, workingDir_, &made);
        if (const HRESULT listed = addAll(made); SUCCEEDED(hr))
            hr = listed;
        plat::deleteFile(set);
        return hr;
    }

    // ---- sending side ----------------------------------------------------------

    HRESULT CreateDownload(VARIANT file, IUnknown** transfer) override
    {
        if (transfer == nullptr)
            return E_POINTER;
        *transfer = nullptr;
        if (files_.empty())
            return E_FAIL;
        std::size_t index = files_.size();
        if (file.vt == VT_I2 || file.vt == VT_I4) {
            const LONG wanted = file.vt == VT_I2 ? file.iVal : file.lVal;
            if (wanted >= 0)
                index = static_cast<std::size_t>(wanted);
        } else if (file.vt == VT_BSTR) {
            const std::string name = lowered(textOf(file.bstrVal));
            index = static_cast<std::size_t>(
                std::find_if(files_.begin(), files_.end(),
                             [&](const std::string& path) { return lowered(fileNamePart(path)) == name; }) -
                files_.begin());
        }
        if (index >= files_.size())
            return E_INVALIDARG;
        return namedTransfer(files_[index], transfer);
    }

    HRESULT CreateCompressedFileSetDownload(IUnknown** transfer) override
    {
        if (transfer == nullptr)
            return E_POINTER;
        *transfer = nullptr;
        if (const HRESULT hr = CreateWorkingDir(); FAILED(hr))
            return hr;
        std::string set;
        if (const HRESULT hr = newFileSetName(workingDir_, &set); FAILED(hr))
            return hr;
        if (const HRESULT hr = packFileSet(set, files_); FAILED(hr)) {
            plat::deleteFile(set);
            return hr;
        }
        return namedTransfer(set, transfer);
    }

    // ---- client side -----------------------------------------------------------

    HRESULT UploadFiles(IUnknown* server) override
    {
        Held<IVyxDmsTransferMulti> peer;
        if (const HRESULT hr = peerOf(server, &peer.p); FAILED(hr))
            return hr;
        VARIANT_BOOL isLocal = VARIANT_FALSE;
        peer.p->get_IsLocal(&isLocal);
        if (isLocal == VARIANT_TRUE) {
            if (const HRESULT hr = handOverLargeFilesAsTheyAre(peer.p); hr != E_NOTIMPL)
                return hr;
            if (const HRESULT hr = handOverPackedInMemory(peer.p); hr != E_NOTIMPL)
                return hr;
            std::string set;
            if (const HRESULT hr = packOwnList(&set); FAILED(hr))
                return hr;
            const plat::Bstr path = plat::Bstr::fromUtf8(set);
            return peer.p->AddFile(path.get());
        }
        if (shouldCompress(thresholdK_, [this] {
                LONG totalK = 0;
                get_TotalFileListSize(&totalK);
                return totalK;
            }))
            return uploadCompressed(peer.p);
        for (const std::string& path : files_) {
            Held<IUnknown> remote;
            const plat::Bstr name = plat::Bstr::fromUtf8(path);
            if (const HRESULT hr = peer.p->CreateUpload(name.get(), &remote.p); FAILED(hr))
                return hr;
            if (const HRESULT hr = copyWithPeer(remote.p, path, Direction::kUpload); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT DownloadFiles(IUnknown* server, BSTR downloadDir) override
    {
        std::string folder;
        Held<IVyxDmsTransferMulti> peer;
        if (const HRESULT hr = downloadPeer(server, downloadDir, &folder, &peer.p); FAILED(hr))
            return hr;
        SHORT count = 0;
        VARIANT_BOOL isLocal = VARIANT_FALSE;
        peer.p->get_NumFiles(&count);
        peer.p->get_IsLocal(&isLocal);
        count = std::max<SHORT>(count, 0);

        HRESULT result = S_OK;
        if (isLocal == VARIANT_TRUE) {
            for (SHORT i = 0; i < count && SUCCEEDED(result); ++i) {
                std::string source, target;
                result = peerFile(peer.p, i, folder, &source, &target);
                if (SUCCEEDED(result) && (result = add(target), SUCCEEDED(result))) {
                    // The peer's own files go with it after this: each is
                    // moved into place where nothing is there yet, not copied.
                    if (movedFromPeer(peer.p, source, target))
                        continue;
                    if (const DWORD error = plat::copyFileNoFollow(source, target, false); error != 0)
                        result = plat::hresultFromWin32(error);
                    else
                        keepSentFile(peer.p, source, plat::KeptFileUse::kReceived);
                }
            }
            peer.p->FreeAll();
            return result;
        }
        if (shouldCompress(thresholdK_, [&peer] {
                LONG totalK = 0;
                peer.p->get_TotalFileListSize(&totalK);
                return totalK;
            })) {
            result = downloadCompressed(peer.p, folder);
        } else {
            for (SHORT i = 0; i < count && SUCCEEDED(result); ++i) {
                std::string source, target;
                result = peerFile(peer.p, i, folder, &source, &target);
                if (SUCCEEDED(result))
                    result = add(target);
                if (FAILED(result))
                    break;
                plat::Variant index;
                index.vt = VT_I2;
                index.iVal = i;
                Held<IUnknown> remote;
                result = peer.p->CreateDownload(index, &remote.p);
                if (SUCCEEDED(result))
                    result = copyWithPeer(remote.p, target, Direction::kDownload);
                if (SUCCEEDED(result))
                    keepSentFile(peer.p, source);
            }
        }
        peer.p->FreeAll();
        return result;
    }

    HRESULT DownloadFile(IUnknown* server, BSTR downloadDir, BSTR fileName) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        std::string folder;
        Held<IVyxDmsTransferMulti> peer;
        if (const HRESULT hr = downloadPeer(server, downloadDir, &folder, &peer.p); FAILED(hr))
            return hr;
        const std::string given = textOf(fileName);
        const std::string name(fileNamePart(given));
        if (!isPlainName(name))
            return E_INVALIDARG;
        const std::string target = joinPath(folder, name);
        VARIANT_BOOL isLocal = VARIANT_FALSE;
        peer.p->get_IsLocal(&isLocal);

        HRESULT result = S_OK;
        if (isLocal == VARIANT_TRUE) {
            SHORT count = 0;
            peer.p->get_NumFiles(&count);
            for (SHORT i = 0; i < count; ++i) {
                plat::Bstr path;
                if (FAILED(peer.p->GetFileName(path.out(), i)))
                    continue;
                const std::string source = path.utf8();
                if (lowered(fileNamePart(source)) == lowered(name)) {
                    if (const DWORD error = plat::copyFileNoFollow(source, target, false); error != 0)
                        result = plat::hresultFromWin32(error);
                    break;
                }
            }
        } else {
            plat::Variant which;
            which.vt = VT_BSTR;
            which.bstrVal = plat::bstrFromUtf8(name);
            Held<IUnknown> remote;
            result = peer.p->CreateDownload(which, &remote.p);
            if (SUCCEEDED(result))
                result = copyWithPeer(remote.p, target, Direction::kDownload);
        }
        const plat::Bstr freed = plat::Bstr::fromUtf8(name);
        peer.p->FreeFileName(freed.get());
        return result;
    }

private:
    HRESULT add(const std::string& path)
    {
        if (path.empty() || !fitsFileList(path))
            return E_INVALIDARG;
        if (std::find(files_.begin(), files_.end(), path) != files_.end())
            return S_OK;
        if (files_.size() >= kMaxFiles)
            return E_FAIL;
        files_.push_back(path);
        return S_OK;
    }

    // Lists every path it can; the first refusal is the result.
    HRESULT addAll(const std::vector<std::string>& paths)
    {
        HRESULT result = S_OK;
        for (const std::string& path : paths)
            if (const HRESULT hr = add(path); FAILED(hr) && SUCCEEDED(result))
                result = hr;
        return result;
    }

    void dropWorkingDir()
    {
        if (!workingDir_.empty() && isOwnWorkingFolder(workingDir_))
            removeWorkingFolder(workingDir_);
        workingDir_.clear();
    }

    // A file the peer sent from its own working folder of this process is
    // done with once copied: freeing the peer would delete it, so it is kept
    // for the next new file of its use instead (making one is dear, and
    // deleting one makes the next dearer). A local peer's files are what a
    // client received.
    // Whether source, a file directly in the peer's own working folder, was
    // moved to target, where nothing was; one on another file system is not.
    static bool movedFromPeer(IVyxDmsTransferMulti* peer, const std::string& source, const std::string& target)
    {
        plat::Bstr given;
        if (FAILED(peer->get_WorkingDir(given.out())))
            return false;
        const std::string folder = given.utf8();
        if (folder.empty() || folderPart(source) != folder || !isOwnWorkingFolder(folder) || climbsOut(source))
            return false;
        const std::string from = plat::nativePath(source), to = plat::nativePath(target);
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    }

    static void keepSentFile(IVyxDmsTransferMulti* peer, const std::string& source,
                             plat::KeptFileUse use = plat::KeptFileUse::kWorking)
    {
        plat::Bstr given;
        if (FAILED(peer->get_WorkingDir(given.out())))
            return;
        const std::string folder = given.utf8();
        if (!folder.empty() && folderPart(source) == folder && isOwnWorkingFolder(folder) && !climbsOut(source))
            plat::keepFileForReuse(source, use);
    }

    // The download folder, which must exist, and the peer to download from.
    static HRESULT downloadPeer(IUnknown* server, BSTR given, std::string* folder, IVyxDmsTransferMulti** peer)
    {
        if (server == nullptr || given == nullptr)
            return E_POINTER;
        const std::string text = textOf(given);
        char verified[kMaxPath + 1] = {};
        if (text.size() > kMaxPath)
            return E_FAIL;
        text.copy(verified, kMaxPath);
        if (vyxutil_fileVerifyDirectory(verified) != S_OK)
            return E_FAIL;
        *folder = verified;
        return peerOf(server, peer);
    }

    // A single-file object of this process naming path, as IUnknown.
    static HRESULT namedTransfer(const std::string& path, IUnknown** out)
    {
        Held<IVyxDmsTransfer> transfer;
        if (const HRESULT hr = createTransfer(&transfer.p); FAILED(hr))
            return hr;
        const plat::Bstr name = plat::Bstr::fromUtf8(path);
        if (const HRESULT hr = transfer.p->put_FileName(name.get()); FAILED(hr))
            return hr;
        return transfer.p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    }

    static HRESULT peerOf(IUnknown* server, IVyxDmsTransferMulti** peer)
    {
        if (server == nullptr)
            return E_POINTER;
        anonymous(server);
        if (const HRESULT hr = server->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(peer));
            FAILED(hr))
            return hr;
        anonymousWithProxy(*peer);
        return S_OK;
    }

    // The peer's path i and where it lands in folder under its own name.
    static HRESULT peerFile(IVyxDmsTransferMulti* peer, SHORT i, const std::string& folder, std::string* source,
                            std::string* target)
    {
        plat::Bstr path;
        if (const HRESULT hr = peer->GetFileName(path.out(), i); FAILED(hr))
            return hr;
        *source = path.utf8();
        const std::string_view name = fileNamePart(*source);
        if (!isPlainName(name))
            return E_INVALIDARG;
        *target = joinPath(folder, name);
        return S_OK;
    }

    HRESULT packOwnList(std::string* set)
    {
        if (const HRESULT hr = CreateWorkingDir(); FAILED(hr))
            return hr;
        if (const HRESULT hr = newFileSetName(workingDir_, set); FAILED(hr))
            return hr;
        const HRESULT hr = packFileSet(*set, files_);
        if (FAILED(hr))
            plat::deleteFile(*set);
        return hr;
    }

    // Hands the list packed into a set in memory to a local peer that takes a
    // set that way: no set file is made, nor deleted. E_NOTIMPL when the peer
    // or the files call for a set file.
    HRESULT handOverPackedInMemory(IVyxDmsTransferMulti* peer)
    {
        Held<IVyxFileSetHolder> holder;
        // An empty list packs no set file at all, and fails as it always has.
        if (files_.empty() || !fitsInMemory(files_) ||
            FAILED(peer->QueryInterface(IID_IVyxFileSetHolder, reinterpret_cast<void**>(&holder.p))))
            return E_NOTIMPL;
        return handOverSetInMemory(holder.p, files_, false);
    }

    // reserveName: a later set of the list may follow, which must get another name.
    HRESULT handOverSetInMemory(IVyxFileSetHolder* holder, const std::vector<std::string>& files, bool reserveName)
    {
        if (const HRESULT hr = CreateWorkingDir(); FAILED(hr))
            return hr;
        std::string set;
        if (const HRESULT hr = newFileSetName(workingDir_, &set); FAILED(hr))
            return hr;
        std::string packed;
        if (const HRESULT hr = packFileSetInMemory(set, files, &packed); FAILED(hr))
            return hr;
        if (packed.size() > std::numeric_limits<ULONG>::max())
            return E_NOTIMPL;
        // The name stays taken in the working folder, so that a later set of
        // the same list gets another one.
        if (reserveName) {
            plat::File reserved;
            reserved.open(set, plat::File::kWrite, plat::File::kShareNone, plat::File::Disposition::kCreateNew);
        }
        const plat::Bstr path = plat::Bstr::fromUtf8(set);
        return holder->AddPackedFileSet(path.get(), reinterpret_cast<const BYTE*>(packed.data()),
                                        static_cast<ULONG>(packed.size()));
    }

    // Hands a list that holds large files to a local peer that takes files
    // as they are: each large file so, not packed, not copied (packing runs
    // at some tens of MB a second, far below the disk and the network), and
    // each run of the other files as one set, in memory when it fits; the
    // list's order is kept. E_NOTIMPL when there is no large file or the
    // peer does not take one so.
    HRESULT handOverLargeFilesAsTheyAre(IVyxDmsTransferMulti* peer)
    {
        Held<IVyxFileSetHolder> holder;
        if (std::none_of(files_.begin(), files_.end(), isLargeFile) ||
            FAILED(peer->QueryInterface(IID_IVyxFileSetHolder, reinterpret_cast<void**>(&holder.p))))
            return E_NOTIMPL;
        std::vector<std::string> run;
        const auto handOverRun = [&]() -> HRESULT {
            if (run.empty())
                return S_OK;
            HRESULT hr = fitsInMemory(run) ? handOverSetInMemory(holder.p, run, true) : E_NOTIMPL;
            if (hr == E_NOTIMPL) {
                std::string set;
                if (FAILED(hr = CreateWorkingDir()) || FAILED(hr = newFileSetName(workingDir_, &set)))
                    return hr;
                if (FAILED(hr = packFileSet(set, run))) {
                    plat::deleteFile(set);
                    return hr;
                }
                const plat::Bstr path = plat::Bstr::fromUtf8(set);
                hr = peer->AddFile(path.get());
            }
            run.clear();
            return hr;
        };
        for (const std::string& file : files_) {
            if (!isLargeFile(file)) {
                run.push_back(file);
                continue;
            }
            if (const HRESULT hr = handOverRun(); FAILED(hr))
                return hr;
            const plat::Bstr path = plat::Bstr::fromUtf8(file);
            if (const HRESULT hr = holder.p->AddPlainFile(path.get()); FAILED(hr))
                return hr;
        }
        return handOverRun();
    }

    // Copies between a local file and the peer's single-file object: the
    // local file is uploaded into it, or downloaded from it.
    enum class Direction { kUpload, kDownload };
    static HRESULT copyWithPeer(IUnknown* remote, const std::string& path, Direction direction)
    {
        if (remote == nullptr)
            return E_FAIL;
        anonymous(remote);
        Held<IVyxDmsTransfer> peer;
        if (const HRESULT hr = remote->QueryInterface(IID_IVyxDmsTransfer, peer.out()); FAILED(hr))
            return hr;
        Held<IVyxDmsTransfer> local;
        if (const HRESULT hr = createTransfer(&local.p); FAILED(hr))
            return hr;
        const plat::Bstr name = plat::Bstr::fromUtf8(path);
        if (const HRESULT hr = local.p->put_FileName(name.get()); FAILED(hr))
            return hr;
        return direction == Direction::kUpload ? local.p->Upload(peer.p) : local.p->Download(peer.p);
    }

    HRESULT uploadCompressed(IVyxDmsTransferMulti* peer)
    {
        std::string set;
        if (const HRESULT hr = packOwnList(&set); FAILED(hr))
            return hr;
        Held<IUnknown> remote;
        plat::Bstr remoteSet;
        HRESULT hr = peer->CreateCompressedFileSetUpload(&remote.p, remoteSet.out());
        if (SUCCEEDED(hr))
            hr = copyWithPeer(remote.p, set, Direction::kUpload);
        if (SUCCEEDED(hr))
            hr = peer->CompressedFileSetExpand(remoteSet.get());
        plat::deleteFile(set);
        return hr;
    }

    HRESULT downloadCompressed(IVyxDmsTransferMulti* peer, const std::string& folder)
    {
        Held<IUnknown> remote;
        if (const HRESULT hr = peer->CreateCompressedFileSetDownload(&remote.p); FAILED(hr))
            return hr;
        std::string set;
        if (const HRESULT hr = newFileSetName(folder, &set); FAILED(hr))
            return hr;
        HRESULT hr = copyWithPeer(remote.p, set, Direction::kDownload);
        if (SUCCEEDED(hr)) {
            std::vector<std::string> made;
            hr = expandFileSet(set, folder, &made);
            if (const HRESULT listed = addAll(made); SUCCEEDED(hr))
                hr = listed;
        }
        plat::deleteFile(set);
        return hr;
    }

    std::vector<std::string> files_;
    std::string workingDir_;
    LONG thresholdK_ = 0;
};

} // namespace

const plat::DispatchTable& transferMultiTable() { return vyxTransferMultiDispatchTable(); }

HRESULT createTransferMulti(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer != nullptr) {
        if (object)
            *object = nullptr;
        return plat::CLASS_E_NOAGGREGATION;
    }
    return plat::ComObject<TransferMulti>::create(nullptr, iid, object);
}

} // namespace qantrans
