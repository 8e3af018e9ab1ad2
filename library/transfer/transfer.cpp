// library/transfer/transfer.cpp — the single-file transfer object and the
// file stream it hands out.
//
// One object names one file for its whole life and serves one Send,
// Receive, Download or Upload. Its three file times travel beside the bytes
// (get_FileData / put_FileData), so a received file keeps the times of the
// file it copies.

#include "library/transfer/transferinternal.h"

#include "core/util/file.h"
#include "core/util/filedir.h"
#include "platform/bytearray.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/keptfiles.h"
#include "platform/stream.h"
#include "platform/winerror.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qantrans {

namespace {

// Creation, last-access and last-write times: the 24 bytes of FileData.
struct FileTimes {
    FILETIME creation{};
    FILETIME lastAccess{};
    FILETIME lastWrite{};
};
static_assert(sizeof(FileTimes) == 24);

// A stream over an open file and the named lock taken for it.
class FileStream : public IStream {
public:
    FileStream(plat::File file, DWORD lock) : file_(std::move(file)), lock_(lock) {}
    ~FileStream() { closeFile(); }

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IStream, static_cast<IStream*>(this)},
                                       {&plat::IID_ISequentialStream, static_cast<IStream*>(this)}});
    }

    plat::File& file() noexcept { return file_; }
    void closeFile() noexcept
    {
        file_.close();
        vyxutil_fileReleaseLock(&lock_);
    }

    HRESULT Read(void* buffer, ULONG size, ULONG* done) override
    {
        if (buffer == nullptr)
            return E_INVALIDARG;
        std::size_t got = 0;
        if (const DWORD error = file_.read(buffer, size, &got); error != 0)
            return plat::hresultFromWin32(error);
        if (done)
            *done = static_cast<ULONG>(got);
        return got == 0 && size != 0 ? S_FALSE : S_OK;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* done) override
    {
        if (buffer == nullptr)
            return E_INVALIDARG;
        if (done)
            *done = 0;
        if (const DWORD error = file_.write(buffer, size); error != 0)
            return plat::hresultFromWin32(error);
        if (done)
            *done = size;
        return S_OK;
    }
    HRESULT Seek(std::int64_t, DWORD, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(plat::STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    plat::File file_;
    DWORD lock_;
};

using FileStreamObject = plat::ComObject<FileStream>;

// Opens the path for writing, made anew, sharing reading; its folders are
// made once when they are missing. Where the file is most likely missing
// (likelyNew), it is made at once rather than looked for first. The folder
// may be one others write to: a link or a pipe in the file's place is
// refused, not written through.
DWORD createForWriting(plat::File& file, const std::string& path, bool likelyNew)
{
    constexpr auto kAlways = plat::File::Disposition::kCreateAlways;
    constexpr unsigned kAccess = plat::File::kWrite | plat::File::kNoFollow;
    // In a working folder of this process, a kept file serves.
    if (!plat::placeKeptFile(path) && likelyNew &&
        file.open(path, kAccess, plat::File::kShareRead, plat::File::Disposition::kCreateNew) == 0)
        return 0;
    DWORD error = file.open(path, kAccess, plat::File::kShareRead, kAlways);
    if (error == plat::ERROR_PATH_NOT_FOUND || error == plat::ERROR_FILE_NOT_FOUND) {
        vyxutil_fileCreatePathDirs(path.c_str());
        error = file.open(path, kAccess, plat::File::kShareRead, kAlways);
    }
    return error;
}

bool isReceivingFolder(const std::string& path)
{
    return plat::nativePath(path).find("daveruva/tmp/") != std::string::npos && !climbsOut(path);
}

class Transfer : public plat::DualDispatch<IVyxDmsTransfer, transferTable>, public plat::ISupportErrorInfo {
public:
    ~Transfer() { closeStream(); }

    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsTransfer, static_cast<IVyxDmsTransfer*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsTransfer*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == IID_IVyxDmsTransfer ? S_OK : S_FALSE;
    }

    HRESULT get_FileName(BSTR* fileName) override
    {
        if (fileName == nullptr)
            return E_POINTER;
        *fileName = plat::bstrFromUtf8(fileName_);
        return *fileName ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT put_FileName(BSTR fileName) override
    {
        if (!fileName_.empty())
            return E_FAIL;
        std::string name = textOf(fileName);
        // A zero byte would let the name pass the folder rule of Receive as
        // one path and be opened as another.
        if (name.size() > kMaxPath || name.find('\0') != std::string::npos)
            return E_INVALIDARG;
        fileName_ = std::move(name);
        times_ = {};
        timesSet_ = false;
        return S_OK;
    }

    HRESULT Send(IUnknown** stream) override
    {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        if (fileName_.empty())
            return E_FAIL;
        DWORD lock = VYXUTIL_NO_LOCK;
        if (FAILED(vyxutil_fileGetLock(&lock, fileName_.c_str())))
            return kLockFailed;
        plat::File file;
        if (const DWORD error = file.open(fileName_, plat::File::kRead, plat::File::kShareRead,
                                          plat::File::Disposition::kOpenExisting);
            error != 0) {
            vyxutil_fileReleaseLock(&lock);
            return plat::hresultFromWin32(error);
        }
        file.times(&times_.creation, &times_.lastAccess, &times_.lastWrite);
        return openStream(std::move(file), lock, stream);
    }

    HRESULT Receive(IUnknown** stream) override
    {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        if (fileName_.empty() || !isReceivingFolder(fileName_))
            return E_FAIL;
        plat::File file;
        if (const DWORD error = createForWriting(file, fileName_, /*likelyNew*/ true); error != 0)
            return plat::hresultFromWin32(error);
        const HRESULT hr = openStream(std::move(file), VYXUTIL_NO_LOCK, stream);
        if (SUCCEEDED(hr))
            received_ = true;
        return hr;
    }

    HRESULT Close() override
    {
        if (stream_ != nullptr && timesSet_ && received_)
            stream_->file().setTimes(&times_.creation, nullptr, &times_.lastWrite);
        closeStream();
        return S_OK;
    }

    HRESULT get_FileData(VARIANT* fileData) override
    {
        if (fileData == nullptr)
            return E_POINTER;
        return plat::replaceWithByteArray(fileData, &times_, sizeof times_);
    }

    HRESULT put_FileData(VARIANT fileData) override
    {
        if (!plat::isByteArray(&fileData))
            return E_INVALIDARG;
        const auto bytes = plat::bytesOf(&fileData);
        if (bytes.size() != sizeof times_)
            return E_INVALIDARG;
        std::memcpy(&times_, bytes.data(), sizeof times_);
        timesSet_ = true;
        return S_OK;
    }

    HRESULT Download(IVyxDmsTransfer* source) override
    {
        if (source == nullptr)
            return E_POINTER;
        if (fileName_.empty())
            return E_FAIL;
        anonymousWithProxy(source);

        Held<IUnknown> sent;
        if (const HRESULT hr = source->Send(&sent.p); FAILED(hr))
            return hr;
        if (sent.p == nullptr)
            return E_FAIL;
        plat::Variant data;
        if (SUCCEEDED(source->get_FileData(&data)) && SUCCEEDED(put_FileData(data)))
            timesSet_ = true;
        anonymous(sent.p);
        Held<IStream> stream;
        if (const HRESULT hr = sent.p->QueryInterface(plat::IID_IStream, stream.out()); FAILED(hr))
            return hr;
        anonymous(stream.p);

        DWORD lock = VYXUTIL_NO_LOCK;
        if (FAILED(vyxutil_fileGetLock(&lock, fileName_.c_str())))
            return kLockFailed;
        plat::File file;
        HRESULT hr = S_OK;
        if (const DWORD error = createForWriting(file, fileName_, /*likelyNew*/ false); error != 0)
            hr = plat::hresultFromWin32(error);
        else
            hr = copyFromStream(stream.p, file);
        if (file.isOpen() && timesSet_)
            file.setTimes(&times_.creation, nullptr, &times_.lastWrite);
        file.close();
        vyxutil_fileReleaseLock(&lock);
        source->Close();
        return hr;
    }

    HRESULT Upload(IVyxDmsTransfer* target) override
    {
        if (target == nullptr)
            return E_POINTER;
        if (fileName_.empty())
            return E_FAIL;
        plat::File file;
        std::string copy;
        if (file.open(fileName_, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) !=
            0) {
            // Held open by another program: send a copy of it.
            DWORD error = plat::createTempFile(plat::tempFolder(), "vyx", &copy);
            if (error == 0)
                error = plat::copyFile(fileName_, copy, false);
            if (error == 0)
                error = file.open(copy, plat::File::kRead, plat::File::kShareRead,
                                  plat::File::Disposition::kOpenExisting);
            if (error != 0) {
                if (!copy.empty())
                    plat::deleteFile(copy);
                target->Close();
                return plat::hresultFromWin32(error);
            }
        }
        const HRESULT hr = uploadOpenFile(file, target);
        file.close();
        target->Close();
        if (!copy.empty())
            plat::deleteFile(copy);
        return hr;
    }

private:
    HRESULT openStream(plat::File file, DWORD lock, IUnknown** out)
    {
        closeStream();
        IUnknown* unknown = nullptr;
        // The stream owns the file and the lock from here on, even when it
        // cannot be made.
        FileStreamObject* made = nullptr;
        const HRESULT hr = makeStream(std::move(file), lock, &made);
        if (FAILED(hr))
            return hr;
        made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        stream_ = made;   // the creation reference
        *out = unknown;
        return S_OK;
    }

    static HRESULT makeStream(plat::File file, DWORD lock, FileStreamObject** out)
    {
        IStream* stream = nullptr;
        const HRESULT hr = FileStreamObject::create(nullptr, plat::IID_IStream, reinterpret_cast<void**>(&stream),
                                                    std::move(file), lock);
        if (FAILED(hr)) {
            vyxutil_fileReleaseLock(&lock);
            return hr;
        }
        *out = static_cast<FileStreamObject*>(stream);
        return S_OK;
    }

    void closeStream() noexcept
    {
        if (stream_ == nullptr)
            return;
        stream_->closeFile();
        stream_->Release();
        stream_ = nullptr;
    }

    static HRESULT copyFromStream(IStream* stream, plat::File& file)
    {
        std::vector<BYTE> block(kCopyBlock);
        for (;;) {
            ULONG got = 0;
            const HRESULT hr = stream->Read(block.data(), static_cast<ULONG>(block.size()), &got);
            // A failed read is a failed copy, not a shorter file.
            if (FAILED(hr))
                return hr;
            if (got == 0 || got > block.size())
                return got == 0 ? S_OK : E_FAIL;
            if (const DWORD error = file.write(block.data(), got); error != 0)
                return plat::hresultFromWin32(error);
            if (hr != S_OK)
                return S_OK;
        }
    }

    HRESULT uploadOpenFile(plat::File& file, IVyxDmsTransfer* target)
    {
        FileTimes times;
        file.times(&times.creation, &times.lastAccess, &times.lastWrite);
        plat::Variant data;
        if (const HRESULT hr = plat::replaceWithByteArray(&data, &times, sizeof times); FAILED(hr))
            return hr;
        target->put_FileData(data);

        anonymous(target);
        Held<IUnknown> received;
        if (const HRESULT hr = target->Receive(&received.p); FAILED(hr))
            return hr;
        if (received.p == nullptr)
            return E_FAIL;
        anonymous(received.p);
        Held<IStream> stream;
        if (const HRESULT hr = received.p->QueryInterface(plat::IID_IStream, stream.out()); FAILED(hr))
            return hr;
        anonymous(stream.p);

        // Only what the file gives is sent: the block needs no clearing.
        const auto block = std::make_unique_for_overwrite<BYTE[]>(kCopyBlock);
        for (;;) {
            std::size_t got = 0;
            if (const DWORD error = file.read(block.get(), kCopyBlock, &got); error != 0)
                return plat::hresultFromWin32(error);
            if (got == 0)
                return S_OK;
            ULONG written = 0;
            if (const HRESULT hr = stream.p->Write(block.get(), static_cast<ULONG>(got), &written); FAILED(hr))
                return hr;
            if (written != got)
                return E_FAIL;
        }
    }

    std::string fileName_;
    FileStreamObject* stream_ = nullptr;
    FileTimes times_;
    bool timesSet_ = false;
    bool received_ = false;
};

} // namespace

const plat::DispatchTable& transferTable()
{
    using T = plat::DispatchTableOf<IVyxDmsTransfer>;
    static const plat::DispatchTable table(IID_IVyxDmsTransfer, {
        T::propget<&IVyxDmsTransfer::get_FileName>("FileName", 1),
        T::propput<&IVyxDmsTransfer::put_FileName>("FileName", 1),
        T::method<&IVyxDmsTransfer::Send>("Send", 2),
        T::method<&IVyxDmsTransfer::Download>("Download", 3),
        T::method<&IVyxDmsTransfer::Receive>("Receive", 4),
        T::method<&IVyxDmsTransfer::Upload>("Upload", 5),
        T::method<&IVyxDmsTransfer::Close>("Close", 6),
        T::propget<&IVyxDmsTransfer::get_FileData>("FileData", 7),
        T::propput<&IVyxDmsTransfer::put_FileData>("FileData", 7),
    });
    return table;
}

HRESULT createTransferSingle(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer != nullptr) {
        if (object)
            *object = nullptr;
        return plat::CLASS_E_NOAGGREGATION;
    }
    return plat::ComObject<Transfer>::create(nullptr, iid, object);
}

HRESULT createTransfer(IVyxDmsTransfer** transfer) noexcept
{
    return createTransferSingle(nullptr, IID_IVyxDmsTransfer, reinterpret_cast<void**>(transfer));
}

} // namespace qantrans
